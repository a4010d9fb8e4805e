#include "JsonBytesWriter.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {

constexpr qint64 kMSecsFrom1970To2001 = 978307200000LL;

char* hexDigits(quint64 value, int digits, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = kHex[value & 0xf];
    return out + digits;
}

} // namespace

void JsonBytesWriter::uuidChars(const QUuid& id, char* out) {
    out = hexDigits(id.data1, 8, out);
    *out++ = '-';
    out = hexDigits(id.data2, 4, out);
    *out++ = '-';
    out = hexDigits(id.data3, 4, out);
    *out++ = '-';
    out = hexDigits(quint64(id.data4[0]) << 8 | id.data4[1], 4, out);
    *out++ = '-';
    for (int i = 2; i < 8; ++i)
        out = hexDigits(id.data4[i], 2, out);
}

void JsonBytesWriter::uuid(const QUuid& id) {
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
    if (m_numbers == Numbers::AsQJsonValue && std::trunc(value) == value && std::fabs(value) <= kWholeUpTo) {
        integer(qint64(value));
        return;
    }
    m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void JsonBytesWriter::integer(qint64 value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_out.append(text, end - text);
}

void JsonBytesWriter::date(const QDateTime& time) {
    if (!time.isValid()) {
        m_finite = false;
        m_out += '0';
        return;
    }
    number(double(time.toMSecsSinceEpoch() - kMSecsFrom1970To2001) / 1000.0);
}

void JsonBytesWriter::bytes(const QByteArray& data) {
    m_out += '"';
    m_out += data.toBase64();
    m_out += '"';
}

void JsonBytesWriter::quads(const QList<QList<double>>& quads) {
    m_out += '[';
    for (qsizetype q = 0; q < quads.size(); ++q) {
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
