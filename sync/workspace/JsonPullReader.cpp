#include "sync/workspace/JsonPullReader.h"

#include "core/HexDigits.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kMaxNumberBytes = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence of a non-ASCII lead byte at `p` (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
int utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = p[0];
    const auto cont = [&](int i) {
        return p + i < end && (p[i] & 0xC0) == 0x80;
    };
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if (b == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (b == 0xED && p[1] >= 0xA0)
            return 0; // a surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if (b == 0xF0 && p[1] < 0x90)
            return 0; // overlong
        if (b == 0xF4 && p[1] >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

// Whether any of the eight bytes of `word` ends a plain run of a string: a quote, a backslash, a
// control character or a byte of a multi-byte UTF-8 sequence. Exact, never a false "no".
bool endsPlainRun(quint64 word) {
    constexpr quint64 kOnes = 0x0101010101010101;
    constexpr quint64 kHighs = 0x8080808080808080;
    // A byte's high bit is set where that byte is below n (n at most 0x80), or where a lower byte
    // already was: enough to tell whether any is.
    const auto anyBelow = [](quint64 w, quint64 n) {
        return (w - kOnes * n) & ~w & kHighs;
    };
    return ((word & kHighs) | anyBelow(word, 0x20) | anyBelow(word ^ (kOnes * '"'), 1) |
            anyBelow(word ^ (kOnes * '\\'), 1)) != 0;
}

// UTF-8 as text, every U+FEFF kept: QString::fromUtf8 drops one that begins its input, taking it
// for a byte order mark.
void appendUtf8(QString& text, const char* bytes, qsizetype size) {
    static constexpr QByteArrayView kBom("\xEF\xBB\xBF");
    while (QByteArrayView(bytes, size).startsWith(kBom)) {
        text += QChar(0xFEFF);
        bytes += kBom.size();
        size -= kBom.size();
    }
    text += QString::fromUtf8(bytes, size);
}

} // namespace

// ---- values -----------------------------------------------------------------------------------------

QString JsonPullReader::String::toString() const {
    if (!escaped && !raw.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(raw);
    QString text;
    text.reserve(raw.size());
    const char* p = raw.data();
    const char* end = p + raw.size();
    while (p < end) {
        const char* plain = p;
        while (p < end && *p != '\\')
            ++p;
        if (p > plain)
            appendUtf8(text, plain, p - plain);
        if (p == end)
            break;
        // Checked when scanned: a named escape or \u and four hex digits. Each \u gives one UTF-16
        // unit, so a pair of them gives a character beyond the BMP and a lone one stays as it is.
        const char c = p[1];
        p += 2;
        switch (c) {
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i)
                unit = char16_t(unit * 16 + hex::digitValue(p[i]));
            text += QChar(unit);
            p += 4;
            break;
        }
        default: // '"', '\\', '/'
            text += QLatin1Char(c);
        }
    }
    return text;
}

std::optional<QByteArrayView> JsonPullReader::String::ascii() const {
    if (escaped || !onlyAscii)
        return std::nullopt;
    return raw;
}

std::optional<double> JsonPullReader::Number::toDouble() const {
    if (integral)
        if (auto whole = toInt64())
            return double(*whole);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value == 0 || std::fabs(value) < std::numeric_limits<double>::min()) {
        // Zero only when every digit before the exponent is: an underflow is left to the general
        // reader, which refuses it.
        for (char c : text) {
            if (c == 'e' || c == 'E')
                break;
            if (c >= '1' && c <= '9')
                return std::nullopt;
        }
    }
    return value;
}

std::optional<qint64> JsonPullReader::Number::toInt64() const {
    if (integral) {
        qint64 whole = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (error == std::errc() && end == text.data() + text.size())
            return whole;
        if (error != std::errc::result_out_of_range)
            return std::nullopt;
    }
    // A number with a fraction, an exponent or beyond the range is read as a double first, as
    // QJsonDocument does; then it must be whole and within [-2^63, 2^63).
    Number asDouble = *this;
    asDouble.integral = false;
    const auto value = asDouble.toDouble();
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!value || *value < -kTwoTo63 || *value >= kTwoTo63 || std::trunc(*value) != *value)
        return std::nullopt;
    return qint64(*value);
}

// ---- reading ----------------------------------------------------------------------------------------

void JsonPullReader::skipSpace() {
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

bool JsonPullReader::expect(char c) {
    if (m_failed)
        return false;
    skipSpace();
    if (m_at == m_end || *m_at != c)
        return fail();
    ++m_at;
    return true;
}

bool JsonPullReader::enter() {
    if (++m_depth > kMaxDepth)
        return fail();
    m_first = true;
    return true;
}

JsonPullReader::Kind JsonPullReader::peek() {
    if (m_failed)
        return Kind::Invalid;
    skipSpace();
    if (m_at == m_end)
        return Kind::Invalid;
    switch (*m_at) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Bool;
    case 'n':
        return Kind::Null;
    default:
        return *m_at == '-' || isDigit(*m_at) ? Kind::Number : Kind::Invalid;
    }
}

bool JsonPullReader::beginObject() {
    return expect('{') && enter();
}

bool JsonPullReader::beginArray() {
    return expect('[') && enter();
}

bool JsonPullReader::nextMember(QByteArrayView& key) {
    if (m_failed)
        return false;
    skipSpace();
    if (m_at == m_end)
        return fail();
    if (*m_at == '}') {
        ++m_at;
        --m_depth;
        m_first = false;
        return false;
    }
    if (!m_first && !expect(','))
        return false;
    m_first = false;
    String name;
    if (!expect('"'))
        return false;
    --m_at;
    if (!scanString(name) || name.escaped || !expect(':'))
        return fail();
    key = name.raw;
    return true;
}

bool JsonPullReader::nextElement() {
    if (m_failed)
        return false;
    skipSpace();
    if (m_at == m_end)
        return fail();
    if (*m_at == ']') {
        ++m_at;
        --m_depth;
        m_first = false;
        return false;
    }
    if (!m_first && !expect(','))
        return false;
    m_first = false;
    return true;
}

bool JsonPullReader::scanString(String& out) {
    // At the opening quote.
    ++m_at;
    const char* start = m_at;
    bool escaped = false;
    bool onlyAscii = true;
    while (m_at < m_end) {
        // Eight plain bytes at a time (long texts, encoded ink), then the byte that ends the run.
        for (quint64 word = 0; m_end - m_at >= 8; m_at += 8) {
            std::memcpy(&word, m_at, sizeof word);
            if (endsPlainRun(word))
                break;
        }
        if (m_at == m_end)
            break;
        const auto b = static_cast<unsigned char>(*m_at);
        if (b == '"') {
            out.raw = QByteArrayView(start, m_at - start);
            out.escaped = escaped;
            out.onlyAscii = onlyAscii;
            ++m_at;
            return true;
        }
        if (b == '\\') {
            escaped = true;
            if (m_end - m_at < 2)
                return fail();
            switch (m_at[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_at += 2;
                break;
            case 'u':
                if (m_end - m_at < 6)
                    return fail();
                for (int i = 2; i < 6; ++i)
                    if (hex::digitValue(m_at[i]) < 0)
                        return fail();
                m_at += 6;
                break;
            default:
                return fail();
            }
        } else if (b < 0x20) {
            return fail();
        } else if (b < 0x80) {
            ++m_at;
        } else {
            onlyAscii = false;
            const int length = utf8Length(reinterpret_cast<const unsigned char*>(m_at),
                                          reinterpret_cast<const unsigned char*>(m_end));
            if (length == 0)
                return fail();
            m_at += length;
        }
    }
    return fail();
}

bool JsonPullReader::readString(String& out) {
    if (m_failed)
        return false;
    skipSpace();
    if (m_at == m_end || *m_at != '"')
        return fail();
    return scanString(out);
}

bool JsonPullReader::readNumber(Number& out) {
    if (m_failed)
        return false;
    skipSpace();
    const char* start = m_at;
    bool integral = true;
    if (m_at < m_end && *m_at == '-')
        ++m_at;
    if (m_at == m_end || !isDigit(*m_at))
        return fail();
    if (*m_at == '0') {
        ++m_at;
    } else {
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    if (m_at < m_end && *m_at == '.') {
        integral = false;
        ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return fail();
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    const bool exponent = m_at < m_end && (*m_at == 'e' || *m_at == 'E');
    if (exponent) {
        integral = false;
        ++m_at;
        if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return fail();
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    if (m_at - start > kMaxNumberBytes)
        return fail();
    if (exponent) {
        // Beyond the double range, or so small it is no double but 0: QJsonDocument refuses the
        // whole text, so this reader does too, also where the value is passed over. Without an
        // exponent a number of at most kMaxNumberBytes is always within the range.
        double value = 0;
        if (std::from_chars(start, m_at, value).ec == std::errc::result_out_of_range)
            return fail();
    }
    out.text = QByteArrayView(start, m_at - start);
    out.integral = integral;
    return true;
}

bool JsonPullReader::skipLiteral(const char* word, int size) {
    if (m_end - m_at < size || QByteArrayView(m_at, size) != QByteArrayView(word, size))
        return fail();
    m_at += size;
    return true;
}

bool JsonPullReader::takeNull() {
    if (peek() != Kind::Null)
        return false;
    return skipLiteral("null", 4);
}

bool JsonPullReader::skipValue() {
    switch (peek()) {
    case Kind::Object: {
        if (!beginObject())
            return false;
        QByteArrayView key;
        while (nextMember(key))
            if (!skipValue())
                return false;
        return !m_failed;
    }
    case Kind::Array:
        if (!beginArray())
            return false;
        while (nextElement())
            if (!skipValue())
                return false;
        return !m_failed;
    case Kind::String: {
        String s;
        return readString(s);
    }
    case Kind::Number: {
        Number n;
        return readNumber(n);
    }
    case Kind::Bool:
        return *m_at == 't' ? skipLiteral("true", 4) : skipLiteral("false", 5);
    case Kind::Null:
        return skipLiteral("null", 4);
    case Kind::Invalid:
        break;
    }
    return fail();
}

bool JsonPullReader::finish() {
    if (m_failed)
        return false;
    skipSpace();
    return m_at == m_end || fail();
}
