#include "pdfengine/PdfContentLexer.h"

#include "pdfengine/PdfObjectParser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool isNumericStart(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Which bytes end a number's or an operator's run: white space and delimiters, as the object parser
// has them, looked up rather than compared one by one (content is mostly such runs).
constexpr std::array<bool, 256> runEnds = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 256; ++c)
        ends[size_t(c)] = PdfObjectParser::isSpace(char(c)) || PdfObjectParser::isDelimiter(char(c));
    return ends;
}();

} // namespace

PdfContentLexer::Token PdfContentLexer::next() {
    skipPendingValue();
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const char c = m_data[m_pos];
        if (PdfObjectParser::isSpace(c)) {
            ++m_pos;
            continue;
        }
        if (c == '%') {
            while (m_pos < size && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                ++m_pos;
            continue;
        }
        if (c == '(' || c == '<' || c == '[' || c == '/') {
            m_valueAt = m_pos;
            return {Kind::Value, m_data.sliced(m_pos, 1)};
        }
        if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}')
            return {Kind::Stray, m_data.sliced(m_pos++, 1)};
        const qsizetype start = m_pos;
        while (m_pos < size && !runEnds[quint8(m_data[m_pos])])
            ++m_pos;
        return {isNumericStart(c) ? Kind::Number : Kind::Operator, m_data.sliced(start, m_pos - start)};
    }
    return {};
}

PdfValue PdfContentLexer::value() {
    if (m_valueAt < 0)
        return {};
    PdfObjectParser parser(m_data, m_valueAt);
    parser.keepLineEnds();
    PdfValue read = parser.parse();
    m_pos = std::max(parser.position(), m_valueAt + 1);
    m_valueAt = -1;
    return read;
}

void PdfContentLexer::skipPendingValue() {
    if (m_valueAt < 0)
        return;
    // Stepped over exactly as parse() would read it.
    PdfObjectParser parser(m_data, m_valueAt);
    parser.keepLineEnds();
    parser.skip();
    m_pos = std::max(parser.position(), m_valueAt + 1);
    m_valueAt = -1;
}

double PdfContentLexer::number(QByteArrayView bytes) {
    // Up to 15 digits fit a double exactly, as does a power of ten up to 1e22: one division of the two
    // is then the correctly rounded value.
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    qsizetype at = 0;
    const qsizetype size = bytes.size();
    const bool negative = size > 0 && bytes[0] == '-';
    if (size > 0 && (bytes[0] == '-' || bytes[0] == '+'))
        ++at;
    qint64 mantissa = 0;
    int seen = 0;      // digits written
    int digits = 0;    // significant ones
    int fraction = -1; // digits after the point; -1 before one
    bool plain = true;
    for (; at < size && plain; ++at) {
        const char c = bytes[at];
        if (c >= '0' && c <= '9') {
            ++seen;
            if (mantissa > 0 || c != '0')
                ++digits;
            mantissa = mantissa * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
            plain = digits <= 15 && fraction <= 22;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            plain = false;
        }
    }
    if (plain && seen > 0) {
        const double magnitude = double(mantissa) / powers[std::max(fraction, 0)];
        return negative ? -magnitude : magnitude;
    }
    const double read = bytes.toDouble();
    return std::isfinite(read) ? read : 0;
}
