#include "sync/workspace/SnapshotCheck.h"

#include <zlib.h>

namespace SnapshotCheck {

namespace {

constexpr QByteArrayView kMember = ",\"check\":\"";
constexpr qsizetype kDigits = 8;
// The member, its digits, its closing quote and the object's closing brace.
constexpr qsizetype kEndingSize = kMember.size() + kDigits + 2;

quint32 crcOf(QByteArrayView bytes) {
    return quint32(
        crc32_z(crc32(0L, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size())));
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What every version before the check wrote: the cursor, an integer, as the last member, and no
// member named check anywhere. A raw `"check":` can only end a member's name: a quote within a
// string is escaped.
bool isOlderForm(QByteArrayView file) {
    constexpr QByteArrayView cursor = ",\"cursor\":";
    constexpr QByteArrayView checkName = "\"check\":";
    if (!file.endsWith('}'))
        return false;
    qsizetype at = file.size() - 1;
    while (at > 0 && isDigit(file[at - 1]))
        --at;
    if (at == file.size() - 1)
        return false;
    if (at > 0 && file[at - 1] == '-')
        --at;
    return file.first(at).endsWith(cursor) && !file.contains(checkName);
}

} // namespace

QByteArray ending(QByteArrayView json) {
    if (json.size() < 2 || json.front() != '{' || json.back() != '}')
        return {};
    const QByteArrayView checked = json.chopped(1);
    return kMember.toByteArray() + QByteArray::number(crcOf(checked), 16).rightJustified(kDigits, '0') +
           "\"}";
}

Verdict of(QByteArrayView file) {
    if (isOlderForm(file))
        return Verdict::Absent;
    if (file.size() < kEndingSize + 1 || !file.endsWith("\"}"))
        return Verdict::Fails;
    const QByteArrayView end = file.last(kEndingSize);
    if (!end.startsWith(kMember))
        return Verdict::Fails;
    const QByteArrayView digits = end.sliced(kMember.size(), kDigits);
    for (char c : digits)
        if (!isLowerHex(c))
            return Verdict::Fails;
    bool ok = false;
    const quint32 stated = digits.toUInt(&ok, 16);
    return ok && stated == crcOf(file.chopped(kEndingSize)) ? Verdict::Holds : Verdict::Fails;
}

} // namespace SnapshotCheck
