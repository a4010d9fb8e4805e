#include "pdfengine/CffProgram.h"

#include "pdfengine/CffStandardData.h"

#include <cmath>
#include <vector>

namespace {

constexpr int maxOperands = 48;        // a DICT's operand stack
constexpr qsizetype maxNameSize = 127; // the engine reads a glyph's name into a buffer of its own

// Big-endian numbers at `at`, or nothing past the end.
std::optional<quint32> number(QByteArrayView data, qsizetype at, int size) {
    if (at < 0 || size < 1 || size > 4 || at > data.size() - size)
        return std::nullopt;
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | uchar(data[at + i]);
    return value;
}

// An INDEX: its items, laid out one after the other from the first, wholly inside the program.
struct Index {
    std::vector<quint32> offsets; // count + 1, the first 1, none falling
    qsizetype base = 0;           // where the data start, less 1 (offsets count from 1)
    qsizetype end = 0;            // the byte after the INDEX
    qsizetype count() const { return qsizetype(offsets.size()) - 1; }
    QByteArrayView item(QByteArrayView data, qsizetype i) const {
        return data.sliced(base + offsets[size_t(i)], offsets[size_t(i) + 1] - offsets[size_t(i)]);
    }
};

std::optional<Index> readIndex(QByteArrayView data, qsizetype at) {
    const std::optional<quint32> count = number(data, at, 2);
    if (!count)
        return std::nullopt;
    Index index;
    if (*count == 0) {
        index.offsets = {1};
        index.end = at + 2;
        return index;
    }
    const std::optional<quint32> offSize = number(data, at + 2, 1);
    if (!offSize || *offSize < 1 || *offSize > 4 || qsizetype(*count + 1) * *offSize > data.size() - at - 3)
        return std::nullopt;
    index.offsets.reserve(*count + 1);
    for (quint32 i = 0; i <= *count; ++i) {
        const quint32 offset = *number(data, at + 3 + qsizetype(i) * *offSize, int(*offSize));
        if ((i == 0 && offset != 1) || (i > 0 && offset < index.offsets.back()))
            return std::nullopt;
        index.offsets.push_back(offset);
    }
    index.base = at + 3 + qsizetype(*count + 1) * *offSize - 1;
    if (index.offsets.back() > quint32(data.size() - index.base))
        return std::nullopt;
    index.end = index.base + index.offsets.back();
    return index;
}

struct Operand {
    double value = 0;
    bool integer = false;
};

struct Entry {
    int op = 0; // 1200 + n for the two-byte operator 12 n
    std::vector<Operand> operands;
};

// A real number's nibbles, or nothing where they do not spell one.
std::optional<double> realNumber(QByteArrayView dict, qsizetype& at) {
    QByteArray text;
    for (;; ++at) {
        if (at >= dict.size())
            return std::nullopt;
        for (const int nibble : {uchar(dict[at]) >> 4, uchar(dict[at]) & 0xF}) {
            if (nibble == 0xF) {
                ++at;
                bool ok = false;
                const double value = text.toDouble(&ok);
                return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
            }
            static const char* const spelled[] = {"0", "1", "2", "3", "4",  "5",     "6", "7",
                                                  "8", "9", ".", "E", "E-", nullptr, "-"};
            if (!spelled[nibble] || text.size() > 64)
                return std::nullopt;
            text += spelled[nibble];
        }
    }
}

// A DICT's operators with their operands; nothing for a reserved byte, an operator or number cut off,
// too many operands, or operands no operator takes.
std::optional<std::vector<Entry>> readDict(QByteArrayView dict) {
    std::vector<Entry> entries;
    std::vector<Operand> operands;
    for (qsizetype at = 0; at < dict.size();) {
        const int b0 = uchar(dict[at++]);
        if (b0 <= 21) {
            int op = b0;
            if (b0 == 12) {
                if (at >= dict.size())
                    return std::nullopt;
                op = 1200 + uchar(dict[at++]);
            }
            entries.push_back({op, std::move(operands)});
            operands.clear();
            continue;
        }
        Operand operand{0, true};
        if (b0 == 28 || b0 == 29) {
            const std::optional<quint32> value = number(dict, at, b0 == 28 ? 2 : 4);
            if (!value)
                return std::nullopt;
            operand.value = b0 == 28 ? double(qint16(*value)) : double(qint32(*value));
            at += b0 == 28 ? 2 : 4;
        } else if (b0 == 30) {
            const std::optional<double> value = realNumber(dict, at);
            if (!value)
                return std::nullopt;
            operand = {*value, false};
        } else if (b0 >= 32 && b0 <= 246) {
            operand.value = b0 - 139;
        } else if (b0 >= 247 && b0 <= 254) {
            if (at >= dict.size())
                return std::nullopt;
            const int b1 = uchar(dict[at++]);
            operand.value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        } else {
            return std::nullopt;
        }
        if (operands.size() >= maxOperands)
            return std::nullopt;
        operands.push_back(operand);
    }
    if (!operands.empty())
        return std::nullopt;
    return entries;
}

// How many operands an operator of the top or the private DICT takes (-1: any number, as for the
// arrays of differences); nothing for an operator not read here.
std::optional<int> topOperands(int op) {
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: // strings
    case 13:
    case 15:
    case 16:
    case 17: // UniqueID, charset, Encoding, CharStrings
    case 1200:
    case 1201:
    case 1202:
    case 1203:
    case 1204:
    case 1205:
    case 1206:
    case 1208:
    case 1221:
    case 1222:
        return 1;
    case 5: // FontBBox
        return 4;
    case 18: // Private
        return 2;
    case 1207: // FontMatrix
        return 6;
    case 14:
    case 1223: // XUID, BaseFontBlend
        return -1;
    default: // among them SyntheticBase and the CID-keyed fonts' operators
        return std::nullopt;
    }
}

std::optional<int> privateOperands(int op) {
    switch (op) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 1212:
    case 1213: // blue zones, stem snaps
        return -1;
    case 10:
    case 11:
    case 19:
    case 20:
    case 21:
    case 1209:
    case 1210:
    case 1211:
    case 1214:
    case 1217:
    case 1218:
    case 1219:
        return 1;
    default:
        return std::nullopt;
    }
}

// A DICT whose every operator is one `operands` knows, with as many operands as it takes, each once.
std::optional<std::vector<Entry>> readKnownDict(QByteArrayView dict, std::optional<int> (*operands)(int)) {
    std::optional<std::vector<Entry>> entries = readDict(dict);
    if (!entries)
        return std::nullopt;
    for (size_t i = 0; i < entries->size(); ++i) {
        const Entry& entry = (*entries)[i];
        const std::optional<int> wanted = operands(entry.op);
        if (!wanted || (*wanted >= 0 && qsizetype(entry.operands.size()) != *wanted))
            return std::nullopt;
        for (size_t j = 0; j < i; ++j) {
            if ((*entries)[j].op == entry.op)
                return std::nullopt;
        }
    }
    return entries;
}

const Entry* find(const std::vector<Entry>& entries, int op) {
    for (const Entry& entry : entries) {
        if (entry.op == op)
            return &entry;
    }
    return nullptr;
}

// The operator's one operand as an offset or size into the program (`fallback` without the operator);
// nothing for a negative or fractional one.
std::optional<qsizetype> offset(const Entry* entry, qsizetype fallback, size_t which = 0) {
    if (!entry)
        return fallback;
    const Operand& operand = entry->operands[which];
    if (!operand.integer || operand.value < 0)
        return std::nullopt;
    return qsizetype(operand.value);
}

// The charset: each glyph's string number, glyph 0 (".notdef") first.
std::optional<std::vector<quint16>> readCharset(QByteArrayView data, qsizetype at, qsizetype glyphs) {
    std::vector<quint16> sids;
    sids.reserve(size_t(glyphs));
    const auto predefined = [&](const auto& table) -> std::optional<std::vector<quint16>> {
        if (glyphs > qsizetype(table.size()))
            return std::nullopt;
        sids.assign(table.begin(), table.begin() + glyphs);
        return sids;
    };
    if (at == 0) {
        if (glyphs > 229)
            return std::nullopt;
        for (qsizetype gid = 0; gid < glyphs; ++gid)
            sids.push_back(quint16(gid));
        return sids;
    }
    if (at == 1)
        return predefined(cffdata::expertCharset);
    if (at == 2)
        return predefined(cffdata::expertSubsetCharset);
    const std::optional<quint32> format = number(data, at, 1);
    if (!format || *format > 2)
        return std::nullopt;
    sids.push_back(0);
    qsizetype cursor = at + 1;
    if (*format == 0) {
        while (qsizetype(sids.size()) < glyphs) {
            const std::optional<quint32> sid = number(data, cursor, 2);
            if (!sid)
                return std::nullopt;
            sids.push_back(quint16(*sid));
            cursor += 2;
        }
        return sids;
    }
    const int leftSize = *format == 1 ? 1 : 2;
    while (qsizetype(sids.size()) < glyphs) {
        const std::optional<quint32> first = number(data, cursor, 2);
        const std::optional<quint32> left = number(data, cursor + 2, leftSize);
        if (!first || !left || *first + *left > 0xFFFF)
            return std::nullopt;
        cursor += 2 + leftSize;
        for (quint32 sid = *first; sid <= *first + *left && qsizetype(sids.size()) < glyphs; ++sid)
            sids.push_back(quint16(sid));
    }
    return sids;
}

// The encoding: each code's glyph (0 for none), as the library fills it in.
std::optional<std::array<quint16, 256>> readEncoding(QByteArrayView data, qsizetype at,
                                                     const std::vector<quint16>& sids) {
    std::array<quint16, 256> gids{};
    const qsizetype glyphs = qsizetype(sids.size());
    // The lowest glyph of a string number, or 0.
    const auto glyphOf = [&](quint32 sid) {
        for (qsizetype gid = 0; gid < glyphs; ++gid) {
            if (sids[size_t(gid)] == sid)
                return quint16(gid);
        }
        return quint16(0);
    };
    if (at == 0) {
        bool any = false;
        for (int code = 0; code < 256; ++code) {
            const quint16 sid = cffdata::standardEncoding[size_t(code)];
            gids[size_t(code)] = sid ? glyphOf(sid) : 0;
            any |= gids[size_t(code)] != 0;
        }
        // Without a code of a glyph the library makes no map of the encoding, and codes go through
        // another.
        return any ? std::optional(gids) : std::nullopt;
    }
    if (at == 1) // the expert encoding: not read here
        return std::nullopt;
    const std::optional<quint32> format = number(data, at, 1);
    const std::optional<quint32> count = number(data, at + 1, 1);
    if (!format || !count || (*format & 0x7F) > 1)
        return std::nullopt;
    qsizetype cursor = at + 2;
    if ((*format & 0x7F) == 0) {
        for (quint32 gid = 1; gid <= *count; ++gid, ++cursor) {
            const std::optional<quint32> code = number(data, cursor, 1);
            if (!code)
                return std::nullopt;
            if (gid < quint32(glyphs))
                gids[*code] = quint16(gid);
        }
    } else {
        // No range: no map of the encoding, as above.
        if (*count == 0)
            return std::nullopt;
        quint32 gid = 1;
        for (quint32 range = 0; range < *count; ++range, cursor += 2) {
            const std::optional<quint32> first = number(data, cursor, 1);
            const std::optional<quint32> left = number(data, cursor + 1, 1);
            if (!first || !left)
                return std::nullopt;
            for (quint32 code = *first; code <= *first + *left; ++code, ++gid) {
                if (gid < quint32(glyphs) && code < 256)
                    gids[code] = quint16(gid);
            }
        }
    }
    if (*format & 0x80) {
        const std::optional<quint32> supplements = number(data, cursor++, 1);
        if (!supplements)
            return std::nullopt;
        for (quint32 i = 0; i < *supplements; ++i, cursor += 3) {
            const std::optional<quint32> code = number(data, cursor, 1);
            const std::optional<quint32> sid = number(data, cursor + 1, 2);
            if (!code || !sid)
                return std::nullopt;
            // A string number no glyph has leaves the code as it was.
            for (qsizetype gid = 0; gid < glyphs; ++gid) {
                if (sids[size_t(gid)] == *sid) {
                    gids[*code] = quint16(gid);
                    break;
                }
            }
        }
    }
    return gids;
}

bool plainName(QByteArrayView name) {
    if (name.isEmpty() || name.size() > maxNameSize)
        return false;
    for (char c : name) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<CffProgram> CffProgram::read(QByteArrayView data) {
    const std::optional<quint32> header = number(data, 0, 4);
    if (!header)
        return std::nullopt;
    const quint32 major = *header >> 24;
    const qsizetype headerSize = (*header >> 8) & 0xFF;
    const quint32 offSize = *header & 0xFF;
    if (major != 1 || headerSize < 4 || offSize < 1 || offSize > 4)
        return std::nullopt;
    const std::optional<Index> names = readIndex(data, headerSize);
    const std::optional<Index> topDicts = names ? readIndex(data, names->end) : std::nullopt;
    const std::optional<Index> strings = topDicts ? readIndex(data, topDicts->end) : std::nullopt;
    const std::optional<Index> globalSubrs = strings ? readIndex(data, strings->end) : std::nullopt;
    if (!globalSubrs || names->count() != 1 || topDicts->count() != 1)
        return std::nullopt;
    const std::optional<std::vector<Entry>> top = readKnownDict(topDicts->item(data, 0), topOperands);
    if (!top)
        return std::nullopt;
    if (const Entry* type = find(*top, 1206); type && type->operands[0].value != 2)
        return std::nullopt;

    // The glyphs' programs, the private DICT and its subroutines: the library reads them all at once.
    const Entry* privateEntry = find(*top, 18);
    const std::optional<qsizetype> charStringsAt = offset(find(*top, 17), 0);
    if (!privateEntry || !charStringsAt || *charStringsAt == 0)
        return std::nullopt;
    const std::optional<Index> charStrings = readIndex(data, *charStringsAt);
    if (!charStrings || charStrings->count() < 1)
        return std::nullopt;
    const std::optional<qsizetype> privateSize = offset(privateEntry, 0, 0);
    const std::optional<qsizetype> privateAt = offset(privateEntry, 0, 1);
    if (!privateSize || !privateAt || *privateSize == 0 || *privateAt < headerSize ||
        *privateAt > data.size() || *privateSize > data.size() - *privateAt)
        return std::nullopt;
    const std::optional<std::vector<Entry>> privateDict =
        readKnownDict(data.sliced(*privateAt, *privateSize), privateOperands);
    if (!privateDict)
        return std::nullopt;
    if (const Entry* subrs = find(*privateDict, 19)) {
        const std::optional<qsizetype> subrsAt = offset(subrs, 0);
        if (!subrsAt || *subrsAt == 0 || *subrsAt > data.size() - *privateAt ||
            !readIndex(data, *privateAt + *subrsAt))
            return std::nullopt;
    }

    const std::optional<qsizetype> charsetAt = offset(find(*top, 15), 0);
    const std::optional<qsizetype> encodingAt = offset(find(*top, 16), 0);
    if (!charsetAt || !encodingAt || (*charsetAt > 2 && *charsetAt < headerSize) ||
        (*encodingAt > 1 && *encodingAt < headerSize))
        return std::nullopt;
    const std::optional<std::vector<quint16>> sids = readCharset(data, *charsetAt, charStrings->count());
    if (!sids)
        return std::nullopt;
    const std::optional<std::array<quint16, 256>> gids = readEncoding(data, *encodingAt, *sids);
    if (!gids)
        return std::nullopt;

    CffProgram program;
    for (int code = 0; code < 256; ++code) {
        const quint16 gid = (*gids)[size_t(code)];
        if (gid == 0)
            continue;
        const quint16 sid = (*sids)[gid];
        QByteArrayView name;
        if (sid < cffdata::standardStringCount)
            name = cffdata::standardStrings[sid];
        else if (sid - cffdata::standardStringCount < strings->count())
            name = strings->item(data, sid - cffdata::standardStringCount);
        // A glyph without a name, or with one the engine may cut short or read otherwise.
        if (!plainName(name))
            return std::nullopt;
        program.glyphNames[size_t(code)] = name.toByteArray();
    }
    return program;
}
