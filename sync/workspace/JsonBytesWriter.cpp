/*
 * Appends JSON pieces to the end of the caller's byte array m_out, with no document built in
 * between. Texts are escaped as QJsonDocument escapes them, apart from lone surrogates and U+FEFF.
 * UUIDs, integers, doubles, dates, Base64 bytes and anchor quads are also written here. Texts and
 * bytes grow m_out by one resize and then fill it through data(). A non-finite number or an
 * invalid date is written as 0 and clears m_finite.
 */
#include "sync/workspace/JsonBytesWriter.h"

#include "sync/workspace/SecondsSince2001.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {

// Fills `digits` upper-case hex digits from the right, taking the low four bits each step, and
// returns the byte after them; e.g. value 0x1A with 4 digits gives "001A".
char* hexDigits(quint64 value, int digits, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = kHex[value & 0xf];
    return out + digits;
}

// A \uxxxx escape in lower case, as QJsonDocument writes it.
void unicodeEscape(QByteArray& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {
        '\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf], kHex[unit & 0xf]};
    out.append(escape, sizeof escape);
}

} // namespace

void JsonBytesWriter::string(const QString& text) {
    m_out += '"';
    const auto* at = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = at + text.size();
    while (at != end) {
        // A run that needs no escape is written whole.
        const char16_t* run = at;
        // Printable ASCII other than the quote and the backslash is the same one byte in UTF-8, so
        // the run is copied by narrowing each unit.
        while (run != end && *run < 0x80 && *run >= 0x20 && *run != u'"' && *run != u'\\')
            ++run;
        if (run != at) {
            const qsizetype size = m_out.size();
            // One resize for the whole run, so a long plain text does not grow m_out byte by byte.
            m_out.resize(size + (run - at));
            char* into = m_out.data() + size;
            for (const char16_t* c = at; c != run; ++c)
                *into++ = char(*c);
            at = run;
            continue;
        }
        const char16_t u = *at++;
        // Past the run, an ASCII unit is a quote, a backslash or a control below 0x20; the default
        // case is the controls without a named escape.
        if (u < 0x80) {
            switch (u) {
            case u'"':
                m_out += "\\\"";
                break;
            case u'\\':
                m_out += "\\\\";
                break;
            case u'\b':
                m_out += "\\b";
                break;
            case u'\f':
                m_out += "\\f";
                break;
            case u'\n':
                m_out += "\\n";
                break;
            case u'\r':
                m_out += "\\r";
                break;
            case u'\t':
                m_out += "\\t";
                break;
            default:
                unicodeEscape(m_out, u);
            }
        } else if (u < 0x800) {
            // Two UTF-8 bytes carry 11 bits; e.g. U+00E9 gives 0xC3 0xA9.
            m_out += char(0xc0 | (u >> 6));
            m_out += char(0x80 | (u & 0x3f));
        } else if (u == 0xfeff) {
            unicodeEscape(m_out, u);
        } else if (!QChar::isSurrogate(u)) {
            m_out += char(0xe0 | (u >> 12));
            m_out += char(0x80 | ((u >> 6) & 0x3f));
            m_out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && at != end && QChar::isLowSurrogate(*at)) {
            const char32_t c = QChar::surrogateToUcs4(u, *at++);
            m_out += char(0xf0 | (c >> 18));
            m_out += char(0x80 | ((c >> 12) & 0x3f));
            m_out += char(0x80 | ((c >> 6) & 0x3f));
            m_out += char(0x80 | (c & 0x3f));
        } else {
            // A surrogate without its partner is left as its escape.
            unicodeEscape(m_out, u);
        }
    }
    m_out += '"';
}

void JsonBytesWriter::uuidChars(const QUuid& id, char* out) {
    out = hexDigits(id.data1, 8, out);
    *out++ = '-';
    out = hexDigits(id.data2, 4, out);
    *out++ = '-';
    out = hexDigits(id.data3, 4, out);
    *out++ = '-';
    // data4's first two bytes make the fourth group of four digits; its other six bytes make the
    // last twelve.
    out = hexDigits(quint64(id.data4[0]) << 8 | id.data4[1], 4, out);
    *out++ = '-';
    for (int i = 2; i < 8; ++i)
        out = hexDigits(id.data4[i], 2, out);
}

void JsonBytesWriter::uuid(const QUuid& id) {
    // The 36 characters between two quotes, appended in one call.
    char text[kUuidChars + 2];
    text[0] = '"';
    uuidChars(id, text + 1);
    text[kUuidChars + 1] = '"';
    m_out.append(text, sizeof text);
}

void JsonBytesWriter::number(double value) {
    if (!std::isfinite(value)) {
        m_finite = false;
        value = 0;
    }
    constexpr double kWholeUpTo = 9007199254740992.0; // 2^53
    // The shortest form of a whole number below 100000 is its digits (from 100000 on it may be
    // shorter with an exponent, 1e+05): written without the general conversion, which costs most of
    // a record's numbers (coordinates are mostly whole).
    constexpr double kShortestWholeBelow = 100000.0;
    // Example in Shortest mode: 42 is written as "42" here, while 100000 takes the general
    // conversion and becomes "1e+05". In AsQJsonValue mode it stays "100000".
    const double wholeLimit = m_numbers == Numbers::AsQJsonValue ? kWholeUpTo : kShortestWholeBelow - 1;
    if (std::trunc(value) == value && std::fabs(value) <= wholeLimit) {
        integer(qint64(value));
        return;
    }
    m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void JsonBytesWriter::integer(qint64 value) {
    // Room for any qint64: at most 19 digits and a sign.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_out.append(text, end - text);
}

void JsonBytesWriter::date(const QDateTime& time) {
    // Written as 0 directly, so the date never reaches the seconds conversion.
    if (!time.isValid()) {
        m_finite = false;
        m_out += '0';
        return;
    }
    number(SecondsSince2001::of(time));
}

void JsonBytesWriter::bytes(const QByteArray& data) {
    // Base64 with padding, as QByteArray::toBase64() gives it, written in place.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    const qsizetype start = m_out.size();
    // Four characters for each started group of three bytes, plus the two quotes; e.g. 5 bytes
    // give 2 groups, so 8 characters and 10 bytes in all.
    m_out.resize(start + (size + 2) / 3 * 4 + 2);
    char* out = m_out.data() + start;
    *out++ = '"';
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 triple = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[triple >> 18];
        *out++ = kAlphabet[(triple >> 12) & 63];
        *out++ = kAlphabet[(triple >> 6) & 63];
        *out++ = kAlphabet[triple & 63];
    }
    // One byte left gives two characters and "=="; two bytes left give three characters and "=".
    if (const qsizetype left = size - i; left > 0) {
        const quint32 triple = quint32(in[i]) << 16 | (left == 2 ? quint32(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[triple >> 18];
        *out++ = kAlphabet[(triple >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(triple >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '"';
}

void JsonBytesWriter::quads(const QList<QList<double>>& quads) {
    m_out += '[';
    for (qsizetype q = 0; q < quads.size(); ++q) {
        // Inner arrays are separated by commas; no quads give "[]", and an empty quad gives "[]"
        // within it.
        m_out += q == 0 ? "[" : ",[";
        for (qsizetype i = 0; i < quads[q].size(); ++i) {
            if (i > 0)
                m_out += ',';
            number(quads[q][i]);
        }
        m_out += ']';
    }
    m_out += ']';
}
