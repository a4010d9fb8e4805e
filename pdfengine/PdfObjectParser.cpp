#include "pdfengine/PdfObjectParser.h"

#include "core/HexDigits.h"

#include <limits>

namespace {
constexpr int maxDepth = 64;

bool looksNumeric(QByteArrayView run) {
    if (run.isEmpty())
        return false;
    bool digit = false;
    for (qsizetype i = 0; i < run.size(); ++i) {
        char c = run[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!((c == '+' || c == '-') && i == 0) && c != '.')
            return false;
    }
    return digit;
}

// A run of up to 15 digits as the number it spells (exactly what toDouble gives, without its general
// conversion: a file's numbers are mostly such, object numbers and offsets above all), or -1.
double plainInteger(QByteArrayView run) {
    if (run.isEmpty() || run.size() > 15)
        return -1;
    qint64 value = 0;
    for (char c : run) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return double(value);
}
} // namespace

PdfValue::PdfValue() = default;
PdfValue::PdfValue(const PdfValue&) = default;
PdfValue::PdfValue(PdfValue&&) noexcept = default;
PdfValue& PdfValue::operator=(const PdfValue&) = default;
PdfValue& PdfValue::operator=(PdfValue&&) noexcept = default;
PdfValue::~PdfValue() = default;

const PdfValue* PdfValue::find(QByteArrayView key) const {
    const PdfValue* found = nullptr;
    for (const auto& [name, value] : entries) {
        if (name == key)
            found = &value;
    }
    return found;
}

void PdfObjectParser::skipSpace() {
    while (m_pos < m_bytes.size()) {
        char c = m_bytes[m_pos];
        if (isSpace(c)) {
            ++m_pos;
        } else if (c == '%') {
            while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\n' && m_bytes[m_pos] != '\r')
                ++m_pos;
        } else {
            break;
        }
    }
}

bool PdfObjectParser::atEnd() {
    skipSpace();
    return m_pos >= m_bytes.size();
}

QByteArrayView PdfObjectParser::regularRun() {
    qsizetype start = m_pos;
    while (m_pos < m_bytes.size() && !isSpace(m_bytes[m_pos]) && !isDelimiter(m_bytes[m_pos]))
        ++m_pos;
    return m_bytes.sliced(start, m_pos - start);
}

void PdfObjectParser::skipLiteralString() {
    int nesting = 1;
    ++m_pos;
    while (m_pos < m_bytes.size() && nesting > 0) {
        char c = m_bytes[m_pos++];
        if (c == '\\' && m_pos < m_bytes.size())
            ++m_pos;
        else if (c == '(')
            ++nesting;
        else if (c == ')')
            --nesting;
    }
}

// A literal string's bytes, escapes and line ends read as the format says; the position ends after
// its closing parenthesis (or at the end of the bytes).
void PdfObjectParser::literalString(QByteArray& text) {
    int nesting = 1;
    ++m_pos;
    while (m_pos < m_bytes.size()) {
        char c = m_bytes[m_pos++];
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0)
                break;
        } else if (c == '\\' && m_pos < m_bytes.size()) {
            char e = m_bytes[m_pos++];
            switch (e) {
            case 'n':
                text.append('\n');
                continue;
            case 'r':
                text.append('\r');
                continue;
            case 't':
                text.append('\t');
                continue;
            case 'b':
                text.append('\b');
                continue;
            case 'f':
                text.append('\f');
                continue;
            case '\r': // a line continued: the break is no part of the string
                if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
                    ++m_pos;
                continue;
            case '\n':
                continue;
            default:
                break;
            }
            if (e >= '0' && e <= '7') {
                int code = e - '0';
                for (int digits = 1;
                     digits < 3 && m_pos < m_bytes.size() && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '7';
                     ++digits)
                    code = code * 8 + (m_bytes[m_pos++] - '0');
                text.append(char(code & 0xFF));
                continue;
            }
            text.append(e); // \\, \(, \) and any other escaped character stand for themselves
            continue;
        } else if (c == '\r' && !m_keepLineEnds) {
            if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
                ++m_pos;
            c = '\n'; // any line end in a string reads as one line feed
        }
        text.append(c);
    }
}

PdfValue PdfObjectParser::parse() {
    m_objectValues = 0;
    m_stop = m_budget && *m_budget <= 0;
    return parseValue(0);
}

// Counts one more value against the limits; false (and parsing stops) when one is reached.
bool PdfObjectParser::takeValue(int depth) {
    if (!m_stop && (depth > maxDepth || m_objectValues >= maxValuesPerObject || (m_budget && *m_budget <= 0)))
        m_stop = m_cutShort = true;
    if (m_stop)
        return false;
    // Other readers give up a level sooner, and read what is nested there otherwise.
    m_malformed |= depth >= maxDepth;
    ++m_objectValues;
    if (m_budget)
        --*m_budget;
    return true;
}

bool PdfObjectParser::atString() const {
    if (m_pos >= m_bytes.size())
        return false;
    const char c = m_bytes[m_pos];
    return c == '(' || (c == '<' && !(m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '<'));
}

void PdfObjectParser::string(QByteArray& text) {
    if (m_bytes[m_pos] == '(') {
        literalString(text);
        return;
    }
    ++m_pos;
    int high = -1; // a hex digit waiting for its partner
    while (m_pos < m_bytes.size() && m_bytes[m_pos] != '>') {
        const int digit = hex::digitValue(m_bytes[m_pos++]);
        if (digit < 0)
            continue; // white space, or a stray character engines step over too
        if (high < 0) {
            high = digit;
        } else {
            text.append(char(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        text.append(char(high * 16)); // an odd digit count ends as if with a 0
    if (m_pos < m_bytes.size())
        ++m_pos;
}

PdfValue PdfObjectParser::parseValue(int depth) {
    PdfValue value;
    skipSpace();
    if (m_pos >= m_bytes.size() || !takeValue(depth))
        return value;
    char c = m_bytes[m_pos];
    if (c == '/') {
        ++m_pos;
        QByteArrayView raw = regularRun();
        value.type = PdfValue::Type::Name;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto escaped = raw[i] == '#' ? hex::byteAt(raw, i + 1) : std::nullopt;
            if (escaped) {
                value.text.append(char(*escaped));
                i += 2;
            } else {
                value.text.append(raw[i]);
            }
        }
        return value;
    }
    if (atString()) {
        value.type = PdfValue::Type::String;
        string(value.text);
        return value;
    }
    if (c == '<') { // a dictionary
        m_pos += 2;
        value.type = PdfValue::Type::Dict;
        for (;;) {
            skipSpace();
            if (m_pos >= m_bytes.size() || m_stop)
                return value;
            if (m_bytes[m_pos] == '>') {
                const bool closed = m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '>';
                m_malformed |= !closed; // a lone ">": other readers read on past it
                m_pos += closed ? 2 : 1;
                return value;
            }
            PdfValue key = parseValue(depth + 1);
            if (key.type != PdfValue::Type::Name) {
                m_malformed = true;
                return value; // keep what was read
            }
            PdfValue item = parseValue(depth + 1);
            if (m_stop)
                return value;
            value.entries.emplace_back(key.text, std::move(item));
        }
    }
    if (c == '[') {
        ++m_pos;
        value.type = PdfValue::Type::Array;
        for (;;) {
            skipSpace();
            if (m_pos >= m_bytes.size() || m_stop)
                return value;
            char next = m_bytes[m_pos];
            if (next == ']') {
                ++m_pos;
                return value;
            }
            if (next == ')' || next == '>' || next == '{' || next == '}') {
                m_malformed = true;
                ++m_pos; // a stray delimiter is no value
                continue;
            }
            PdfValue item = parseValue(depth + 1);
            if (m_stop)
                return value;
            value.items.push_back(std::move(item));
        }
    }
    if (isDelimiter(c)) {
        m_malformed = true;
        ++m_pos; // stray ')', '>', ']', '{', '}'
        return value;
    }
    QByteArrayView run = regularRun();
    if (looksNumeric(run)) {
        value.type = PdfValue::Type::Number;
        const double integer = plainInteger(run);
        value.number = integer >= 0 ? integer : run.toDouble();
        if (takeReference(run, value.number)) {
            value.type = PdfValue::Type::Ref;
            value.generation = m_generation;
        }
        return value;
    }
    if (run == "true" || run == "false") {
        value.type = PdfValue::Type::Bool;
        value.number = run == "true" ? 1 : 0;
        return value;
    }
    if (run == "null")
        return value;
    // Inside an array or a dictionary a bare word is junk, which other readers may read otherwise.
    if (depth > 0)
        m_malformed = true;
    value.type = PdfValue::Type::Keyword;
    value.text = run.toByteArray();
    return value;
}

// After a number: "g R" makes it a reference, and is consumed; anything else is left alone.
bool PdfObjectParser::takeReference(QByteArrayView number, double value) {
    qsizetype save = m_pos;
    skipSpace();
    QByteArrayView second = regularRun();
    skipSpace();
    QByteArrayView third = regularRun();
    bool isObjectNumber = !number.contains('.') && !number.startsWith('-') && !number.startsWith('+') &&
                          value <= std::numeric_limits<int>::max();
    if (isObjectNumber && !second.isEmpty() && looksNumeric(second) && !second.contains('.') &&
        third == "R") {
        m_generation = second.toInt();
        return true;
    }
    m_pos = save;
    return false;
}

void PdfObjectParser::skip() {
    m_objectValues = 0;
    m_stop = m_budget && *m_budget <= 0;
    skipValue(0);
}

// parseValue's twin that makes nothing: the same syntax, limits and end position.
void PdfObjectParser::skipValue(int depth) {
    skipSpace();
    if (m_pos >= m_bytes.size() || !takeValue(depth))
        return;
    char c = m_bytes[m_pos];
    if (c == '/') {
        ++m_pos;
        regularRun();
        return;
    }
    if (c == '(') {
        skipLiteralString();
        return;
    }
    if (c == '<') {
        if (m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '<') {
            m_pos += 2;
            for (;;) {
                skipSpace();
                if (m_pos >= m_bytes.size() || m_stop)
                    return;
                if (m_bytes[m_pos] == '>') {
                    m_pos += (m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '>') ? 2 : 1;
                    return;
                }
                const bool nameKey = m_bytes[m_pos] == '/';
                skipValue(depth + 1);
                if (!nameKey || m_stop)
                    return; // malformed: parsing stops here too
                skipValue(depth + 1);
                if (m_stop)
                    return;
            }
        }
        while (m_pos < m_bytes.size() && m_bytes[m_pos] != '>')
            ++m_pos;
        if (m_pos < m_bytes.size())
            ++m_pos;
        return;
    }
    if (c == '[') {
        ++m_pos;
        for (;;) {
            skipSpace();
            if (m_pos >= m_bytes.size() || m_stop)
                return;
            char next = m_bytes[m_pos];
            if (next == ']') {
                ++m_pos;
                return;
            }
            if (next == ')' || next == '>' || next == '{' || next == '}') {
                ++m_pos;
                continue;
            }
            skipValue(depth + 1);
            if (m_stop)
                return;
        }
    }
    if (isDelimiter(c)) {
        ++m_pos;
        return;
    }
    QByteArrayView run = regularRun();
    if (looksNumeric(run))
        takeReference(run, run.size() <= 9 ? 0.0 : run.toDouble()); // nine characters are below any limit
}
