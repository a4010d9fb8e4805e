#include "pdfengine/PdfCrossReference.h"

#include "pdfengine/Inflate.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Incremental updates add a section each; no real file has anywhere near this many.
constexpr int maxSections = 1024;
// Well above the object count of any real file, and what one 8-byte entry each would fill in a
// cross-reference stream the decompression cap allows.
constexpr qsizetype maxObjectNumber = 8 * 1024 * 1024;
constexpr qsizetype maxDecodedStreamBytes = 64 * 1024 * 1024;
constexpr qsizetype maxEntriesPerFile = 2 * maxObjectNumber;
// "startxref" and its number sit at the very end, give or take a little trailing junk.
constexpr qsizetype tailWindow = 4096;

std::optional<qsizetype> wholeNumber(const PdfValue* value, qsizetype limit) {
    if (!value || !value->isNumber() || !std::isfinite(value->number) || value->number < 0 ||
        value->number > double(limit) || value->number != std::trunc(value->number))
        return std::nullopt;
    return qsizetype(value->number);
}

bool isFlate(const PdfValue* filter) {
    if (!filter)
        return false;
    if (filter->isName("FlateDecode"))
        return true;
    return filter->type == PdfValue::Type::Array && filter->items.size() == 1 &&
           filter->items[0].isName("FlateDecode");
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes a PNG predictor (10..15: each row starts with its own filter type).
std::optional<QByteArray> unpredict(const QByteArray& data, const PdfValue* parms) {
    if (!parms || parms->type != PdfValue::Type::Dict)
        return data;
    auto number = [parms](const char* key, qsizetype fallback, qsizetype limit) -> std::optional<qsizetype> {
        const PdfValue* value = parms->find(key);
        return value ? wholeNumber(value, limit) : std::optional<qsizetype>(fallback);
    };
    auto predictor = number("Predictor", 1, 15);
    auto colors = number("Colors", 1, 32);
    auto bits = number("BitsPerComponent", 8, 16);
    auto columns = number("Columns", 1, 1 << 20);
    if (!predictor || !colors || !bits || !columns || *colors < 1 || *bits < 1 || *columns < 1)
        return std::nullopt;
    if (*predictor == 1)
        return data;
    if (*predictor < 10)
        return std::nullopt; // the TIFF predictor: not used for file structure
    const qsizetype pixelBytes = std::max<qsizetype>(1, *colors * *bits / 8);
    const qsizetype rowBytes = (*colors * *bits * *columns + 7) / 8;
    // Rows are only made for data that fills them: a row far longer than the data (declared
    // columns cost nothing to write) must not cost its length in zeroed memory.
    if (rowBytes + 1 > data.size())
        return QByteArray();
    QByteArray out;
    out.reserve(data.size() / (rowBytes + 1) * rowBytes);
    QByteArray previous(rowBytes, '\0');
    QByteArray row(rowBytes, '\0');
    for (qsizetype at = 0; at + rowBytes + 1 <= data.size(); at += rowBytes + 1) {
        const int type = quint8(data[at]);
        const auto* in = reinterpret_cast<const quint8*>(data.constData() + at + 1);
        auto* up = reinterpret_cast<const quint8*>(previous.constData());
        auto* cur = reinterpret_cast<quint8*>(row.data());
        for (qsizetype i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? cur[i - pixelBytes] : 0;
            const int upLeft = i >= pixelBytes ? up[i - pixelBytes] : 0;
            int predicted = 0;
            switch (type) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up[i];
                break;
            case 3:
                predicted = (left + up[i]) / 2;
                break;
            case 4:
                predicted = paeth(left, up[i], upLeft);
                break;
            default:
                return std::nullopt;
            }
            cur[i] = quint8(in[i] + predicted);
        }
        out += row;
        std::swap(previous, row);
    }
    return out;
}

class SectionReader {
public:
    SectionReader(QByteArrayView bytes, qsizetype* valueBudget, qsizetype* inflateAllowance)
        : m_bytes(bytes), m_budget(valueBudget), m_inflated(inflateAllowance) {}

    std::optional<PdfCrossReference> read() {
        const QByteArrayView startxref("startxref");
        if (m_bytes.size() < startxref.size())
            return std::nullopt; // (and QByteArrayView::lastIndexOf reads out of bounds there)
        const qsizetype tail = std::max<qsizetype>(0, m_bytes.size() - tailWindow);
        const qsizetype keyword = m_bytes.sliced(tail).lastIndexOf(startxref);
        if (keyword < 0)
            return std::nullopt;
        PdfObjectParser parser(m_bytes, tail + keyword + 9, m_budget);
        PdfValue start = parser.parse();
        auto offset = wholeNumber(&start, m_bytes.size() - 1);
        // Newest first: a section's entries win over those of every section it names.
        std::vector<qsizetype> pending;
        if (offset)
            pending.push_back(*offset);
        while (!pending.empty()) {
            const qsizetype at = pending.back();
            pending.pop_back();
            if (m_seen.contains(at) || m_seen.size() >= maxSections)
                return std::nullopt; // a loop of sections, or absurdly many
            m_seen.insert(at);
            std::optional<PdfValue> trailer = readSection(at);
            if (!trailer)
                return std::nullopt;
            // An object freed here stays freed for older sections, but not for this one's
            // cross-reference stream (a hybrid file lists its compressed objects only there).
            const PdfValue* older = trailer->find("Prev");
            const PdfValue* stream = trailer->find("XRefStm");
            if (older) {
                auto prev = wholeNumber(older, m_bytes.size() - 1);
                if (!prev)
                    return std::nullopt;
                pending.push_back(*prev);
            }
            if (stream) {
                auto hybrid = wholeNumber(stream, m_bytes.size() - 1);
                if (!hybrid)
                    return std::nullopt;
                if (!m_seen.contains(*hybrid)) {
                    m_seen.insert(*hybrid);
                    if (!readSection(*hybrid))
                        return std::nullopt;
                }
            }
            m_freed.unite(m_freedHere);
            m_freedHere.clear();
            if (m_table.root.type == PdfValue::Type::Null) {
                if (const PdfValue* root = trailer->find("Root"))
                    m_table.root = *root;
            }
        }
        if (m_table.root.type != PdfValue::Type::Ref)
            return std::nullopt;
        return std::move(m_table);
    }

private:
    void record(qsizetype number, bool inUse, PdfCrossReference::Location location) {
        if (number <= 0 || m_table.objects.contains(int(number)) || m_freed.contains(int(number)))
            return;
        if (inUse)
            m_table.objects.insert(int(number), location);
        else
            m_freedHere.insert(int(number));
    }

    // One section: its entries recorded, its trailer dictionary (a stream's own dictionary) returned.
    std::optional<PdfValue> readSection(qsizetype at) {
        PdfObjectParser parser(m_bytes, at, m_budget);
        parser.skipSpace();
        if (m_bytes.sliced(parser.position()).startsWith("xref"))
            return readTable(parser.position() + 4);
        return readStream(at);
    }

    // A run of digits at m_pos, or nothing.
    std::optional<qsizetype> digits(qsizetype& pos, int maxDigits) const {
        const qsizetype start = pos;
        qsizetype value = 0;
        while (pos < m_bytes.size() && m_bytes[pos] >= '0' && m_bytes[pos] <= '9' && pos - start < maxDigits)
            value = value * 10 + (m_bytes[pos++] - '0');
        if (pos == start || (pos < m_bytes.size() && m_bytes[pos] >= '0' && m_bytes[pos] <= '9'))
            return std::nullopt;
        return value;
    }

    void skipSpace(qsizetype& pos) const {
        while (pos < m_bytes.size() && PdfObjectParser::isSpace(m_bytes[pos]))
            ++pos;
    }

    std::optional<PdfValue> readTable(qsizetype pos) {
        for (;;) {
            skipSpace(pos);
            if (m_bytes.sliced(pos).startsWith("trailer")) {
                PdfObjectParser parser(m_bytes, pos + 7, m_budget);
                PdfValue trailer = parser.parse();
                if (parser.cutShort() || trailer.type != PdfValue::Type::Dict)
                    return std::nullopt;
                return trailer;
            }
            auto first = digits(pos, 10);
            skipSpace(pos);
            auto count = digits(pos, 10);
            // Each entry takes at least 18 bytes: no count can exceed what is left of the file.
            if (!first || !count || *first + *count > maxObjectNumber ||
                *count > (m_bytes.size() - pos) / 18 + 1 || *count > m_entriesLeft)
                return std::nullopt;
            m_entriesLeft -= *count;
            for (qsizetype i = 0; i < *count; ++i) {
                skipSpace(pos);
                auto offset = digits(pos, 10);
                skipSpace(pos);
                auto generation = digits(pos, 5);
                skipSpace(pos);
                if (!offset || !generation || pos >= m_bytes.size())
                    return std::nullopt;
                const char kind = m_bytes[pos++];
                if (kind != 'n' && kind != 'f')
                    return std::nullopt;
                const bool inUse = kind == 'n';
                if (inUse && *offset >= m_bytes.size())
                    return std::nullopt;
                record(*first + i, inUse, {*offset, 0, 0});
            }
        }
    }

    std::optional<PdfValue> readStream(qsizetype at) {
        PdfObjectParser parser(m_bytes, at, m_budget);
        PdfValue number = parser.parse();
        PdfValue generation = parser.parse();
        PdfValue keyword = parser.parse();
        if (!number.isNumber() || !generation.isNumber() || keyword.type != PdfValue::Type::Keyword ||
            keyword.text != "obj")
            return std::nullopt;
        PdfValue dict = parser.parse();
        if (parser.cutShort() || dict.type != PdfValue::Type::Dict || !dict.find("Type") ||
            !dict.find("Type")->isName("XRef"))
            return std::nullopt;
        parser.skipSpace();
        qsizetype start = parser.position();
        if (!m_bytes.sliced(start).startsWith("stream"))
            return std::nullopt;
        start += 6;
        if (start < m_bytes.size() && m_bytes[start] == '\r')
            ++start;
        if (start < m_bytes.size() && m_bytes[start] == '\n')
            ++start;
        auto length = wholeNumber(dict.find("Length"), m_bytes.size() - start);
        if (!length)
            return std::nullopt;
        PdfObjectParser end(m_bytes, start + *length);
        end.skipSpace();
        if (!m_bytes.sliced(end.position()).startsWith("endstream"))
            return std::nullopt;
        const qsizetype cap = std::min(maxDecodedStreamBytes, *m_inflated);
        auto data = decodePdfStream(dict, m_bytes.sliced(start, *length), cap);
        if (!data)
            return std::nullopt;
        *m_inflated -= data->size();

        const PdfValue* widths = dict.find("W");
        if (!widths || widths->type != PdfValue::Type::Array || widths->items.size() != 3)
            return std::nullopt;
        int w[3];
        for (int i = 0; i < 3; ++i) {
            auto width = wholeNumber(&widths->items[i], 8);
            if (!width)
                return std::nullopt;
            w[i] = int(*width);
        }
        const qsizetype entryBytes = w[0] + w[1] + w[2];
        auto size = wholeNumber(dict.find("Size"), maxObjectNumber);
        if (entryBytes == 0 || !size)
            return std::nullopt;
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        if (const PdfValue* index = dict.find("Index")) {
            if (index->type != PdfValue::Type::Array || index->items.size() % 2 != 0)
                return std::nullopt;
            for (size_t i = 0; i < index->items.size(); i += 2) {
                auto first = wholeNumber(&index->items[i], maxObjectNumber);
                auto count = wholeNumber(&index->items[i + 1], maxObjectNumber);
                if (!first || !count || *first + *count > maxObjectNumber)
                    return std::nullopt;
                ranges.emplace_back(*first, *count);
            }
        } else {
            ranges.emplace_back(0, *size);
        }
        const auto* field = reinterpret_cast<const quint8*>(data->constData());
        qsizetype left = data->size() / entryBytes;
        auto take = [&field](int width) {
            quint64 value = 0;
            for (int i = 0; i < width; ++i)
                value = (value << 8) | *field++;
            return value;
        };
        for (const auto& [first, count] : ranges) {
            if (count > left || count > m_entriesLeft)
                return std::nullopt;
            left -= count;
            m_entriesLeft -= count;
            for (qsizetype i = 0; i < count; ++i) {
                const quint64 type = w[0] == 0 ? 1 : take(w[0]);
                const quint64 second = take(w[1]);
                const quint64 third = take(w[2]);
                if (type == 0) {
                    record(first + i, false, {});
                } else if (type == 1) {
                    if (second >= quint64(m_bytes.size()))
                        return std::nullopt;
                    record(first + i, true, {qsizetype(second), 0, 0});
                } else if (type == 2) {
                    if (second == 0 || second > quint64(maxObjectNumber) || third > quint64(maxObjectNumber))
                        return std::nullopt;
                    record(first + i, true, {-1, int(second), int(third)});
                }
                // Other types are reserved: such an entry names no object.
            }
        }
        return dict;
    }

    QByteArrayView m_bytes;
    qsizetype* m_budget;
    qsizetype* m_inflated;
    PdfCrossReference m_table;
    QSet<int> m_freed;
    QSet<int> m_freedHere;
    QSet<qsizetype> m_seen;
    // Entries read over all sections: what every object of the largest file could need twice over,
    // so that many sections repeating one long stream cost no more than that.
    qsizetype m_entriesLeft = maxEntriesPerFile;
};

} // namespace

bool decodePdfStream(const PdfValue& dict, QByteArrayView raw, qsizetype maxOutput, QByteArray& into) {
    const PdfValue* filter = dict.find("Filter");
    const PdfValue* parms = dict.find("DecodeParms");
    if (parms && parms->type == PdfValue::Type::Array)
        parms = parms->items.size() == 1 ? &parms->items[0] : nullptr;
    if (isFlate(filter)) {
        if (!inflateStream(raw, maxOutput, into))
            return false;
    } else if (!filter || filter->type == PdfValue::Type::Null) {
        if (raw.size() > maxOutput)
            return false;
        into.resize(raw.size());
        std::copy(raw.begin(), raw.end(), into.begin());
    } else {
        return false;
    }
    if (!parms || parms->type != PdfValue::Type::Dict)
        return true;
    std::optional<QByteArray> unpredicted = unpredict(into, parms);
    if (!unpredicted)
        return false;
    into = std::move(*unpredicted);
    return true;
}

std::optional<QByteArray> decodePdfStream(const PdfValue& dict, QByteArrayView raw, qsizetype maxOutput) {
    QByteArray data;
    if (!decodePdfStream(dict, raw, maxOutput, data))
        return std::nullopt;
    return data;
}

std::optional<PdfCrossReference> readPdfCrossReference(QByteArrayView bytes, qsizetype* valueBudget,
                                                       qsizetype* inflateAllowance) {
    return SectionReader(bytes, valueBudget, inflateAllowance).read();
}
