/*
 * Decompresses DEFLATE data into a QByteArray with a cap on output size, accepting input either
 * behind a two-byte zlib header or as raw DEFLATE. Inflater reads input bits least significant
 * first and walks the block sequence; for each compressed block it builds canonical Huffman tables
 * (a count of codes per length plus the symbols in code order) that decode reads bit by bit. Any
 * read past the input, malformed code or write past maxOutput fails the whole stream, giving
 * nullopt rather than partial output.
 */
#include "Inflate.h"

#include <array>

namespace {

// Longest code length DEFLATE allows; count is indexed by lengths 0 through 15.
constexpr int maxBits = 15;

// count[len] is how many symbols have codes of length len; symbol lists the used symbols ordered
// by length, then by value, which is canonical code order. 288 fits the largest alphabet, literals
// and lengths.
struct Huffman {
    std::array<short, maxBits + 1> count{};
    std::array<short, 288> symbol{};
};

class Inflater {
public:
    Inflater(QByteArrayView in, qsizetype maxOutput) : m_in(in), m_max(maxOutput) {}

    bool run() {
        int last = 0;
        // Each block starts with a last-block flag and a two-bit type; type 3 leaves ok false and
        // fails the stream.
        do {
            last = bits(1);
            int type = bits(2);
            if (last < 0 || type < 0)
                return false;
            bool ok = false;
            if (type == 0)
                ok = stored();
            else if (type == 1)
                ok = fixed();
            else if (type == 2)
                ok = dynamic();
            if (!ok)
                return false;
        } while (!last);
        return true;
    }

    QByteArray takeOutput() { return std::move(m_out); }

private:
    // Returns the next `need` bits as a number, first bit lowest, or -1 when the input runs out;
    // need 0 gives 0 without reading. Unused bits of a loaded byte stay in m_bitBuffer for the
    // next call. Callers ask for at most 13 bits, so value fits in 32 bits.
    int bits(int need) {
        quint32 value = m_bitBuffer;
        while (m_bitCount < need) {
            if (m_pos >= m_in.size())
                return -1;
            value |= quint32(quint8(m_in[m_pos++])) << m_bitCount;
            m_bitCount += 8;
        }
        m_bitBuffer = value >> need;
        m_bitCount -= need;
        return int(value & ((1u << need) - 1));
    }

    bool put(char c) {
        if (m_out.size() >= m_max)
            return false;
        m_out.append(c);
        return true;
    }

    bool stored() {
        // Stored blocks start on a byte boundary, so the leftover bits of the current byte are
        // dropped.
        m_bitBuffer = 0;
        m_bitCount = 0;
        if (m_pos + 4 > m_in.size())
            return false;
        unsigned len = quint8(m_in[m_pos]) | (unsigned(quint8(m_in[m_pos + 1])) << 8);
        unsigned nlen = quint8(m_in[m_pos + 2]) | (unsigned(quint8(m_in[m_pos + 3])) << 8);
        m_pos += 4;
        // LEN must equal the 16-bit ones' complement of NLEN, e.g. LEN 0x0005 needs NLEN 0xFFFA;
        // the copy must also fit both the input left and the output cap.
        if (len != (~nlen & 0xFFFF) || m_pos + len > m_in.size() || m_out.size() + len > m_max)
            return false;
        m_out.append(m_in.data() + m_pos, len);
        m_pos += len;
        return true;
    }

    // Reads a code most significant bit first. At each length, codes of that length fill [first,
    // first + count) and map to symbol[index + code - first]; the next length's range starts at
    // (first + count) * 2. With no code of length 1 and three of length 2, bits 1 then 0 give code
    // 2 and symbol[2]. No match within 15 bits gives -1.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= maxBits; ++len) {
            int bit = bits(1);
            if (bit < 0)
                return -1;
            code |= bit;
            int count = h.count[len];
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

    // False for an over-subscribed set of lengths; incomplete sets are allowed and fail on use.
    static bool construct(Huffman& h, const short* lengths, int n) {
        // Length 0 marks an unused symbol and is counted in count[0].
        h.count.fill(0);
        for (int symbol = 0; symbol < n; ++symbol)
            h.count[lengths[symbol]]++;
        // A table with no codes at all is accepted; decoding with it fails.
        if (h.count[0] == n)
            return true;
        // left counts codes still free: it doubles per length and loses those used, so below zero
        // means more codes than the lengths allow, e.g. three codes of length 1 give 2 - 3 < 0.
        int left = 1;
        for (int len = 1; len <= maxBits; ++len) {
            left <<= 1;
            left -= h.count[len];
            if (left < 0)
                return false;
        }
        // offsets[len] is where symbols of length len begin in symbol, so filling in symbol order
        // keeps each length group sorted by value.
        std::array<short, maxBits + 1> offsets{};
        for (int len = 1; len < maxBits; ++len)
            offsets[len + 1] = short(offsets[len] + h.count[len]);
        for (int symbol = 0; symbol < n; ++symbol) {
            if (lengths[symbol] != 0)
                h.symbol[offsets[lengths[symbol]]++] = short(symbol);
        }
        return true;
    }

    bool codes(const Huffman& lengthCode, const Huffman& distanceCode) {
        static constexpr short lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr short distanceBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr short distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengthCode);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                if (!put(char(symbol)))
                    return false;
                continue;
            }
            // Symbol 256 ends the block.
            if (symbol == 256)
                return true;
            // Symbols 257 to 285 are lengths: 266 becomes index 9, base 13 plus one extra bit,
            // giving 13 or 14.
            symbol -= 257;
            if (symbol >= 29)
                return false;
            int extra = bits(lengthExtra[symbol]);
            if (extra < 0)
                return false;
            int length = lengthBase[symbol] + extra;
            int distanceSymbol = decode(distanceCode);
            if (distanceSymbol < 0 || distanceSymbol >= 30)
                return false;
            extra = bits(distanceExtra[distanceSymbol]);
            if (extra < 0)
                return false;
            qsizetype distance = distanceBase[distanceSymbol] + extra;
            // The distance may not reach before the start of the output, and the whole copy must
            // fit the cap.
            if (distance > m_out.size() || m_out.size() + length > m_max)
                return false;
            // Copies one byte at a time so a distance shorter than the length repeats bytes
            // written by this same copy: distance 1 and length 4 after "a" give "aaaaa".
            for (int i = 0; i < length; ++i)
                m_out.append(m_out.at(m_out.size() - distance));
        }
    }

    // The fixed block's code lengths are set by DEFLATE itself rather than read from input;
    // construct cannot fail on them, so its results go unchecked.
    bool fixed() {
        Huffman lengthCode, distanceCode;
        short lengths[288];
        int symbol = 0;
        for (; symbol < 144; ++symbol)
            lengths[symbol] = 8;
        for (; symbol < 256; ++symbol)
            lengths[symbol] = 9;
        for (; symbol < 280; ++symbol)
            lengths[symbol] = 7;
        for (; symbol < 288; ++symbol)
            lengths[symbol] = 8;
        construct(lengthCode, lengths, 288);
        for (symbol = 0; symbol < 30; ++symbol)
            lengths[symbol] = 5;
        construct(distanceCode, lengths, 30);
        return codes(lengthCode, distanceCode);
    }

    bool dynamic() {
        // The order in which the code-length code's lengths are stored.
        static constexpr short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen = bits(5), ndist = bits(5), ncode = bits(4);
        if (nlen < 0 || ndist < 0 || ncode < 0)
            return false;
        nlen += 257;
        ndist += 1;
        ncode += 4;
        // These caps keep every index within lengths: at most 286 + 30 = 316 entries.
        if (nlen > 286 || ndist > 30)
            return false;
        // Zeroed so that code-length symbols not sent (ncode below 19) count as unused.
        short lengths[320] = {};
        for (int index = 0; index < ncode; ++index) {
            int value = bits(3);
            if (value < 0)
                return false;
            lengths[order[index]] = short(value);
        }
        Huffman lengthCode, distanceCode;
        if (!construct(lengthCode, lengths, 19))
            return false;
        int index = 0;
        while (index < nlen + ndist) {
            int symbol = decode(lengthCode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = short(symbol);
                continue;
            }
            short repeated = 0;
            int times = 0;
            if (symbol == 16) {
                // Symbol 16 repeats the previous length 3 to 6 times, so it needs one before it;
                // 17 repeats zero 3 to 10 times and 18 repeats zero 11 to 138 times.
                if (index == 0)
                    return false;
                repeated = lengths[index - 1];
                times = bits(2);
                times = times < 0 ? -1 : 3 + times;
            } else if (symbol == 17) {
                times = bits(3);
                times = times < 0 ? -1 : 3 + times;
            } else {
                times = bits(7);
                times = times < 0 ? -1 : 11 + times;
            }
            // A run may not go past the number of lengths the header announced.
            if (times < 0 || index + times > nlen + ndist)
                return false;
            while (times--)
                lengths[index++] = repeated;
        }
        // Without a code for end-of-block (256) no block could finish.
        if (lengths[256] == 0)
            return false;
        // The distance lengths follow the literal and length ones in the same array.
        if (!construct(lengthCode, lengths, nlen) || !construct(distanceCode, lengths + nlen, ndist))
            return false;
        return codes(lengthCode, distanceCode);
    }

    QByteArrayView m_in;
    qsizetype m_max;
    qsizetype m_pos = 0;
    quint32 m_bitBuffer = 0;
    int m_bitCount = 0;
    QByteArray m_out;
};

// zlib header check: compression method 8, window field at most 7, the 16-bit header a multiple of
// 31, and no preset-dictionary flag. For 0x78 0x9C: method 8, window 7, 0x789C = 30876 = 31 × 996,
// and bit 0x20 of 0x9C is clear.
bool hasZlibHeader(QByteArrayView data) {
    if (data.size() < 2)
        return false;
    int cmf = quint8(data[0]);
    int flg = quint8(data[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
}

std::optional<QByteArray> inflateRaw(QByteArrayView data, qsizetype maxOutput) {
    Inflater inflater(data, maxOutput);
    if (!inflater.run())
        return std::nullopt;
    return inflater.takeOutput();
}

} // namespace

std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput) {
    // Data that looks like a zlib header but fails after it is retried as raw DEFLATE from its
    // first byte. Bytes after the final block, such as a zlib checksum, are never read.
    if (hasZlibHeader(data)) {
        if (auto out = inflateRaw(data.sliced(2), maxOutput))
            return out;
    }
    return inflateRaw(data, maxOutput);
}
