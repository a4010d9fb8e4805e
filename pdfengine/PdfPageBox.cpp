#include "pdfengine/PdfPageBox.h"

#include "pdfengine/Inflate.h"
#include "pdfengine/PdfCrossReference.h"
#include "pdfengine/PdfEnginePageWalk.h"
#include "pdfengine/PdfObjectParser.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Real object streams hold a few hundred objects: far below a megabyte.
constexpr qsizetype maxObjectStreamBytes = 8 * 1024 * 1024;
constexpr qsizetype maxInflatedBytesPerFile = 64 * 1024 * 1024;
// A file's object streams are inflated on a few threads when there is this much of them to inflate.
constexpr qsizetype minBytesInflatedInParallel = 256 * 1024;
constexpr int maxInflateHelpers = 3;
constexpr int maxObjectsPerStream = 100000;
// Values made while reading one file, all objects together (about 100 bytes each).
constexpr qsizetype maxValuesPerFile = 2000000;
constexpr int maxTreeDepth = 64;
constexpr int maxPages = 200000;
constexpr qsizetype maxWalkSteps = 2 * maxPages;
// A PDF engine looks through the whole of a file whose table is missing or misleads, and steps
// through blanks before the first object in small reads: seconds per hundred megabytes. Beyond these
// bounds a file is refused rather than handed to it.
constexpr qsizetype maxScannedBytes = 64 * 1024 * 1024;
constexpr qsizetype maxBlanksBeforeFirstObject = 1024 * 1024;

// A number from the file as an offset or length within [0, limit], or nothing: the file's numbers
// may be of any size, fractional or not finite.
std::optional<qsizetype> offsetWithin(const PdfValue* value, qsizetype limit) {
    if (!value || !value->isNumber() || !std::isfinite(value->number) || value->number < 0 ||
        value->number > double(limit))
        return std::nullopt;
    return qsizetype(value->number);
}
const QRectF letter(0, 0, 612, 792);

// What one file's reading may spend, all its parts together.
struct Budget {
    qsizetype values = maxValuesPerFile;
    qsizetype inflateAllowance = maxInflatedBytesPerFile;
    bool cutShort = false;  // a limit was reached: what was read is incomplete
    bool malformed = false; // an object read was malformed
};

struct Entry {
    double order = 0;
    PdfValue value;
    qsizetype streamStart = -1;
    qsizetype streamLength = 0;
};

// Where a stream's data starts, given the position of its "stream" keyword.
qsizetype streamDataStart(QByteArrayView bytes, qsizetype keyword) {
    qsizetype start = keyword + 6;
    if (start < bytes.size() && bytes[start] == '\r')
        ++start;
    if (start < bytes.size() && bytes[start] == '\n')
        ++start;
    return start;
}

// A file's objects by number, however they are found.
class Objects {
public:
    virtual ~Objects() = default;
    virtual const PdfValue* object(int number) = 0;
    // The raw data of a stream object read with object() before, or nothing.
    virtual std::optional<QByteArrayView> streamBytes(int number) = 0;

    const PdfValue* resolve(const PdfValue* value) {
        for (int hops = 0; value && value->type == PdfValue::Type::Ref && hops < 8; ++hops)
            value = object(int(value->number));
        return value;
    }
};

// An object stream's data, decoded, with each member's number and where its value starts there, in
// stream order. Members are read only when asked for (memberValue): a file of a thousand pages holds
// tens of thousands of objects in such streams (links, outlines, annotations), of which opening needs
// the page tree's alone.
struct ObjectStream {
    QByteArray data;
    std::vector<std::pair<int, qsizetype>> members;
};

// Whether an object stream's dictionary itself names FlateDecode, with no parameters (decodeObjectStream
// also follows a filter given by reference).
bool plainlyFlate(const PdfValue& dict) {
    const PdfValue* filter = dict.find("Filter");
    return filter && !dict.find("DecodeParms") &&
           (filter->isName("FlateDecode") ||
            (filter->type == PdfValue::Type::Array && filter->items.size() == 1 &&
             filter->items[0].isName("FlateDecode")));
}

// Nothing when the stream cannot be read. `inflatedBefore`, when tried, is the stream's data as
// inflateStream(raw, maxObjectStreamBytes) gave it beforehand.
std::optional<ObjectStream> decodeObjectStream(const Entry& entry, QByteArrayView bytes, Objects& objects,
                                               Budget& budget, const InflatedStream& inflatedBefore = {}) {
    const PdfValue& dict = entry.value;
    const PdfValue* filter = objects.resolve(dict.find("Filter"));
    bool flate = false;
    if (filter && filter->isName("FlateDecode"))
        flate = true;
    else if (filter && filter->type == PdfValue::Type::Array && filter->items.size() == 1 &&
             filter->items[0].isName("FlateDecode"))
        flate = true;
    else if (filter && filter->type != PdfValue::Type::Null)
        return std::nullopt;
    if (dict.find("DecodeParms"))
        return std::nullopt; // predictors are not used on object streams in practice
    auto count = offsetWithin(objects.resolve(dict.find("N")), maxObjectsPerStream);
    if (!count)
        return std::nullopt;
    QByteArrayView raw = bytes.sliced(entry.streamStart, entry.streamLength);
    ObjectStream stream;
    if (flate) {
        // Every stream is capped, and so are all of one file's streams together.
        qsizetype cap = std::min(maxObjectStreamBytes, budget.inflateAllowance);
        // What fails at the full cap fails at a lower one; what fits below this cap comes out the same.
        const bool fits =
            inflatedBefore.tried && (!inflatedBefore.data || inflatedBefore.data->size() <= cap);
        auto inflated = fits ? inflatedBefore.data : inflateStream(raw, cap);
        if (!inflated) {
            // A stream beyond what is left of the file's allowance leaves the reading incomplete.
            budget.cutShort |= cap < maxObjectStreamBytes;
            return std::nullopt;
        }
        stream.data = std::move(*inflated);
        budget.inflateAllowance -= stream.data.size();
    } else {
        stream.data = raw.toByteArray();
    }
    auto first = offsetWithin(objects.resolve(dict.find("First")), stream.data.size());
    if (!first)
        return std::nullopt;
    PdfObjectParser header(stream.data, 0, &budget.values);
    for (qsizetype i = 0; i < *count; ++i) {
        PdfValue number = header.parse();
        PdfValue offset = header.parse();
        auto objectNumber = offsetWithin(&number, std::numeric_limits<int>::max());
        auto at = offsetWithin(&offset, stream.data.size() - *first - 1);
        if (!objectNumber || !at)
            break;
        stream.members.emplace_back(int(*objectNumber), *first + *at);
    }
    budget.cutShort |= header.cutShort();
    return stream;
}

// The value of an object stream's member starting at `at` in its data.
PdfValue memberValue(const QByteArray& data, qsizetype at, Budget& budget) {
    PdfObjectParser body(data, at, &budget.values);
    PdfValue value = body.parse();
    budget.cutShort |= body.cutShort();
    budget.malformed |= body.malformed();
    return value;
}

// The objects as the cross-reference sections place them, read only when asked for: what a PDF
// engine sees of a file whose table is sound. Any entry that does not lead to its object makes the
// whole table untrustworthy (inconsistent()), as it would for the engine, which then looks through
// the file instead.
class TableObjects : public Objects {
public:
    TableObjects(QByteArrayView bytes, PdfCrossReference table, Budget& budget)
        : m_bytes(bytes), m_table(std::move(table)), m_budget(budget) {}

    bool inconsistent() const { return m_inconsistent; }
    const PdfValue& root() const { return m_table.root; }
    const PdfCrossReference& table() const { return m_table; }

    std::optional<QByteArrayView> streamBytes(int number) override {
        auto it = m_cache.find(number);
        if (it == m_cache.end() || it->second.streamStart < 0)
            return std::nullopt;
        return m_bytes.sliced(it->second.streamStart, it->second.streamLength);
    }

    const PdfValue* object(int number) override {
        if (auto it = m_cache.find(number); it != m_cache.end())
            return &it->second.value;
        auto location = m_table.objects.constFind(number);
        if (m_inconsistent || location == m_table.objects.cend())
            return nullptr; // a free or missing object is null
        if (!location->inStream()) {
            std::optional<Entry> entry = readAt(location->offset, number);
            if (!entry) {
                m_inconsistent = true;
                return nullptr;
            }
            return &m_cache.emplace(number, std::move(*entry)).first->second.value;
        }
        expandStream(location->stream);
        auto member = m_members.find(number);
        if (member == m_members.end()) {
            m_inconsistent = true;
            return nullptr;
        }
        const auto& [order, data, at] = member->second;
        Entry entry{order, memberValue(*data, at, m_budget)};
        m_members.erase(member);
        return &m_cache.emplace(number, std::move(entry)).first->second.value;
    }

    // The whole number a plainly stored object holds, without looking for a stream after it: what an
    // indirect stream /Length names.
    std::optional<qsizetype> numberObject(int number, qsizetype limit) {
        auto location = m_table.objects.constFind(number);
        if (location == m_table.objects.cend() || location->inStream())
            return std::nullopt;
        PdfObjectParser parser(m_bytes, location->offset, &m_budget.values);
        if (!readHeader(parser, number))
            return std::nullopt;
        PdfValue value = parser.parse();
        return offsetWithin(&value, limit);
    }

    // Where a stream starting at start ends: at its /Length when "endstream" follows there.
    std::optional<qsizetype> streamEnd(const PdfValue& dict, qsizetype start) {
        const qsizetype limit = m_bytes.size() - start;
        const PdfValue* length = dict.find("Length");
        std::optional<qsizetype> bytes = length && length->type == PdfValue::Type::Ref
                                             ? numberObject(int(length->number), limit)
                                             : offsetWithin(length, limit);
        if (!bytes)
            return std::nullopt;
        PdfObjectParser check(m_bytes, start + *bytes);
        check.skipSpace();
        if (!m_bytes.sliced(check.position()).startsWith("endstream"))
            return std::nullopt;
        return start + *bytes;
    }

    // Every member of the object streams the table names, where the table places it.
    const std::vector<PdfObjectDefinition>& memberDefinitions() {
        for (const PdfCrossReference::Location& location : std::as_const(m_table.objects)) {
            if (location.inStream())
                expandStream(location.stream);
        }
        return m_memberDefinitions;
    }

private:
    bool readHeader(PdfObjectParser& parser, int number) {
        PdfValue n = parser.parse();
        PdfValue generation = parser.parse();
        PdfValue keyword = parser.parse();
        return n.isNumber() && n.number == number && generation.isNumber() &&
               keyword.type == PdfValue::Type::Keyword && keyword.text == "obj";
    }

    std::optional<Entry> readAt(qsizetype offset, int number) {
        PdfObjectParser parser(m_bytes, offset, &m_budget.values);
        if (!readHeader(parser, number))
            return std::nullopt;
        Entry entry;
        entry.order = double(offset);
        entry.value = parser.parse();
        m_budget.cutShort |= parser.cutShort();
        m_budget.malformed |= parser.malformed();
        parser.skipSpace();
        if (m_bytes.sliced(parser.position()).startsWith("stream")) {
            entry.streamStart = streamDataStart(m_bytes, parser.position());
            auto end = streamEnd(entry.value, entry.streamStart);
            if (!end)
                return std::nullopt;
            entry.streamLength = *end - entry.streamStart;
        }
        return entry;
    }

    void expandStream(int stream) {
        if (m_expanded.contains(stream))
            return;
        m_expanded.insert(stream); // also stops a stream whose dictionary leads back into itself
        auto location = m_table.objects.constFind(stream);
        if (location == m_table.objects.cend() || location->inStream())
            return;
        std::optional<Entry> entry = readAt(location->offset, stream);
        const PdfValue* type = entry ? entry->value.find("Type") : nullptr;
        if (!entry || entry->streamStart < 0 || !type || !type->isName("ObjStm"))
            return;
        std::optional<ObjectStream> decoded = decodeObjectStream(*entry, m_bytes, *this, m_budget);
        if (!decoded)
            return;
        const QByteArray& data = m_streamData.emplace(stream, std::move(decoded->data)).first->second;
        for (int index = 0; index < int(decoded->members.size()); ++index) {
            const auto& [number, at] = decoded->members[size_t(index)];
            // Only what the table places here: a later update may hold a newer version elsewhere.
            auto placed = m_table.objects.constFind(number);
            if (placed == m_table.objects.cend() || !placed->inStream() || placed->stream != stream ||
                placed->index != index)
                continue;
            m_memberDefinitions.push_back({number, data, at});
            if (!m_cache.contains(number))
                m_members.try_emplace(number, Member{entry->order + 0.5, &data, at});
        }
    }

    QByteArrayView m_bytes;
    PdfCrossReference m_table;
    Budget& m_budget;
    // Node-based: the walk holds pointers into it while it grows.
    std::unordered_map<int, Entry> m_cache;
    QSet<int> m_expanded;
    // Members of the object streams expanded, not read yet, and the streams' data they are read from
    // (node-based: the members point into it).
    struct Member {
        double order = 0;
        const QByteArray* data = nullptr;
        qsizetype at = 0;
    };
    std::unordered_map<int, Member> m_members;
    std::unordered_map<int, QByteArray> m_streamData;
    std::vector<PdfObjectDefinition> m_memberDefinitions;
    bool m_inconsistent = false;
};

// The objects as found by their "n g obj" headers, looking through the whole file, so that damaged
// files whose table is wrong or missing still read; a later definition replaces an earlier. Objects
// are stepped over rather than read, and read when asked for; stream data is stepped over by its
// /Length (an indirect one looked up through the table when there is one). So only the objects
// themselves are read, never the data of images and pages.
class ScannedObjects : public Objects {
public:
    ScannedObjects(QByteArrayView bytes, TableObjects* table, Budget& budget)
        : m_bytes(bytes), m_table(table), m_budget(budget) {
        scanObjects();
        if (!m_budget.cutShort)
            expandObjectStreams();
    }

    const PdfValue* object(int number) override {
        auto it = m_found.find(number);
        if (it == m_found.end())
            return nullptr;
        return &value(it->second);
    }

    std::optional<QByteArrayView> streamBytes(int number) override {
        auto it = m_found.find(number);
        if (it == m_found.end() || it->second.streamStart < 0)
            return std::nullopt;
        return m_bytes.sliced(it->second.streamStart, it->second.streamLength);
    }

    const PdfValue* catalog() {
        const PdfValue* root = resolve(&m_root);
        if (root && root->type == PdfValue::Type::Dict)
            return root;
        const PdfValue* best = nullptr;
        double bestOrder = -1;
        for (auto& [number, found] : m_found) {
            const PdfValue* type = value(found).find("Type");
            if (type && type->isName("Catalog") && found.order > bestOrder) {
                best = &value(found);
                bestOrder = found.order;
            }
        }
        return best;
    }

    // Every definition found, superseded ones too, in the file and in its object streams; handed out
    // once, not kept.
    std::vector<PdfObjectDefinition> takeDefinitions() { return std::exchange(m_definitions, {}); }

    // Whether the table places every object where this look found its last definition, names the
    // same catalog and lists nothing more or less: then both ways of reading see the same file.
    bool agreesWith(const TableObjects& table) const {
        const PdfCrossReference& sections = table.table();
        if (m_root.type != PdfValue::Type::Ref || sections.root.type != PdfValue::Type::Ref ||
            m_root.number != sections.root.number || qsizetype(m_found.size()) != sections.objects.size())
            return false;
        for (auto it = sections.objects.cbegin(); it != sections.objects.cend(); ++it) {
            auto found = m_found.find(it.key());
            if (found == m_found.end())
                return false;
            const Found& f = found->second;
            if (it->inStream() ? f.stream != it->stream || f.index != it->index
                               : f.stream != 0 || f.headerAt != it->offset)
                return false;
        }
        return true;
    }

private:
    struct Found {
        double order = 0;
        qsizetype headerAt = -1;                // the object number's first digit
        qsizetype valueAt = -1;                 // just after "obj", or in the object stream's data
        int stream = 0;                         // the object stream holding it, or 0
        const QByteArray* streamData = nullptr; // that stream's, decoded
        int index = 0;                          // its place there
        qsizetype streamStart = -1;
        qsizetype streamLength = 0;
        const PdfValue* value = nullptr; // once read, in m_values: most members are never read
    };

    const PdfValue& value(Found& found) {
        if (!found.value) {
            if (found.streamData) {
                found.value = &m_values.emplace_back(memberValue(*found.streamData, found.valueAt, m_budget));
            } else {
                PdfObjectParser parser(m_bytes, found.valueAt, &m_budget.values);
                found.value = &m_values.emplace_back(parser.parse());
                m_budget.cutShort |= parser.cutShort();
                m_budget.malformed |= parser.malformed();
            }
        }
        return *found.value;
    }

    void store(int number, Found found) {
        auto it = m_found.find(number);
        if (it == m_found.end())
            m_found.emplace(number, std::move(found));
        else if (it->second.order <= found.order)
            it->second = std::move(found);
    }

    void scanObjects() {
        qsizetype pos = 0;
        QByteArrayView bytes = m_bytes;
        while (pos < bytes.size()) {
            qsizetype found = bytes.indexOf(QByteArrayView("obj"), pos);
            // A trailer between here and the next object: only this gap is searched, never the
            // rest of the file.
            const qsizetype gapEnd = found < 0 ? bytes.size() : found;
            const qsizetype inGap = bytes.sliced(pos, gapEnd - pos).indexOf(QByteArrayView("trailer"));
            if (inGap >= 0) {
                const qsizetype trailer = pos + inGap;
                PdfObjectParser parser(bytes, trailer + 7, &m_budget.values);
                PdfValue dict = parser.parse();
                m_budget.cutShort |= parser.cutShort();
                // A trailer read otherwise by an engine may name another catalog.
                m_budget.malformed |= parser.malformed();
                if (const PdfValue* root = dict.find("Root"))
                    m_root = *root;
                pos = std::max(parser.position(), trailer + 7);
                continue;
            }
            if (found < 0)
                break;
            pos = found + 3;
            auto header = objectHeaderBefore(found);
            if (!header || (pos < bytes.size() && !PdfObjectParser::isSpace(bytes[pos]) &&
                            !PdfObjectParser::isDelimiter(bytes[pos])))
                continue;
            PdfObjectParser parser(bytes, pos, &m_budget.values);
            Found entry;
            entry.order = double(found);
            entry.headerAt = header->second;
            entry.valueAt = pos;
            parser.skip();
            m_budget.cutShort |= parser.cutShort();
            if (m_budget.cutShort)
                return;
            pos = std::max(parser.position(), pos);
            parser.skipSpace();
            qsizetype after = parser.position();
            if (bytes.sliced(after).startsWith("stream")) {
                // A stream's dictionary is read at once: its /Length says where the data ends.
                const PdfValue& dict = value(entry);
                qsizetype start = streamDataStart(bytes, after);
                qsizetype end = streamEnd(dict, start);
                entry.streamStart = start;
                entry.streamLength = end - start;
                pos = end;
                if (dict.type == PdfValue::Type::Dict && dict.find("Type") &&
                    dict.find("Type")->isName("XRef")) {
                    if (const PdfValue* root = dict.find("Root"))
                        m_root = *root;
                }
            }
            m_definitions.push_back({header->first, bytes, entry.valueAt});
            store(header->first, std::move(entry));
        }
    }

    // The object number before "obj" at objPos and where it starts, or nothing.
    std::optional<std::pair<int, qsizetype>> objectHeaderBefore(qsizetype objPos) const {
        qsizetype i = objPos;
        auto skipBackSpace = [&] {
            while (i > 0 && PdfObjectParser::isSpace(m_bytes[i - 1]))
                --i;
        };
        auto digitsBack = [&] {
            qsizetype end = i;
            while (i > 0 && m_bytes[i - 1] >= '0' && m_bytes[i - 1] <= '9')
                --i;
            return end - i;
        };
        qsizetype beforeSpace = i;
        skipBackSpace();
        if (i == beforeSpace || digitsBack() == 0)
            return std::nullopt;
        beforeSpace = i;
        skipBackSpace();
        if (i == beforeSpace)
            return std::nullopt;
        qsizetype numberEnd = i;
        qsizetype length = digitsBack();
        if (length == 0 || length > 9)
            return std::nullopt;
        if (i > 0 && !PdfObjectParser::isSpace(m_bytes[i - 1]) &&
            !PdfObjectParser::isDelimiter(m_bytes[i - 1]))
            return std::nullopt;
        return std::pair{m_bytes.sliced(i, numberEnd - i).toInt(), i};
    }

    qsizetype streamEnd(const PdfValue& dict, qsizetype start) const {
        if (auto length = offsetWithin(dict.find("Length"), m_bytes.size() - start)) {
            PdfObjectParser check(m_bytes, start + *length);
            check.skipSpace();
            if (m_bytes.sliced(check.position()).startsWith("endstream"))
                return start + *length;
        } else if (m_table) {
            if (auto end = m_table->streamEnd(dict, start))
                return *end;
        }
        qsizetype end = m_bytes.indexOf(QByteArrayView("endstream"), start);
        return end < 0 ? m_bytes.size() : end;
    }

    void expandObjectStreams() {
        QList<std::pair<int, Entry>> streams;
        for (auto& [number, found] : m_found) {
            const PdfValue* type = found.value ? found.value->find("Type") : nullptr;
            if (found.streamStart >= 0 && type && type->isName("ObjStm"))
                streams.append(
                    {number, Entry{found.order, *found.value, found.streamStart, found.streamLength}});
        }
        // Inflated on a few threads first (a large file's object streams take tens of milliseconds on
        // one core), then read in file order, so that the file's limits allow what reading them one by
        // one allows.
        std::vector<QByteArrayView> flate;
        std::vector<int> flateIndex(size_t(streams.size()), -1);
        qsizetype flateBytes = 0;
        for (int i = 0; i < streams.size(); ++i) {
            const Entry& stream = streams[i].second;
            if (plainlyFlate(stream.value)) {
                flateIndex[size_t(i)] = int(flate.size());
                flate.push_back(m_bytes.sliced(stream.streamStart, stream.streamLength));
                flateBytes += stream.streamLength;
            }
        }
        // A small file's are inflated one by one as they are read.
        const int helpers = flateBytes < minBytesInflatedInParallel
                                ? 0
                                : std::min(maxInflateHelpers, QThread::idealThreadCount() - 1);
        const std::vector<InflatedStream> inflated =
            helpers > 0
                ? inflateStreams(std::move(flate), maxObjectStreamBytes, maxInflatedBytesPerFile, helpers)
                : std::vector<InflatedStream>(flate.size());
        for (int i = 0; i < streams.size(); ++i) {
            const auto& [number, stream] = streams[i];
            const int at = flateIndex[size_t(i)];
            std::optional<ObjectStream> decoded = decodeObjectStream(
                stream, m_bytes, *this, m_budget, at < 0 ? InflatedStream{} : inflated[size_t(at)]);
            if (decoded) {
                const QByteArray& data = m_streamData.emplace(number, std::move(decoded->data)).first->second;
                for (int index = 0; index < int(decoded->members.size()); ++index) {
                    Found member;
                    member.order = stream.order + 0.5;
                    member.stream = number;
                    member.index = index;
                    member.streamData = &data;
                    member.valueAt = decoded->members[size_t(index)].second;
                    m_definitions.push_back({decoded->members[size_t(index)].first, data, member.valueAt});
                    store(decoded->members[size_t(index)].first, std::move(member));
                }
            }
            if (m_budget.cutShort)
                return;
        }
    }

    QByteArrayView m_bytes;
    TableObjects* m_table;
    Budget& m_budget;
    // Node-based: the walk holds pointers into it while values are read.
    std::unordered_map<int, Found> m_found;
    std::deque<PdfValue> m_values;                    // the objects read, where they stay
    std::unordered_map<int, QByteArray> m_streamData; // of the object streams, decoded
    std::vector<PdfObjectDefinition> m_definitions;
    PdfValue m_root;
};

// A page's dictionary with its resources: its own entry, unread until asked for, and what it inherits
// otherwise.
struct PageObjects {
    const PdfValue* page = nullptr;
    const PdfValue* ownResources = nullptr; // as the page has it: a dictionary or a reference
    const PdfValue* inheritedResources = nullptr;
};

// Walks a page tree, in page order, following inheritance from parent nodes.
class TreeWalk {
public:
    TreeWalk(Objects& objects) : m_objects(objects) {}

    // Each page in page order, from the last read().
    QList<PageObjects> pageObjects;
    // Whether a node's /Kids, read, were neither a list nor null.
    bool oddKids = false;

    PdfPageTree read(const PdfValue* catalog) {
        PdfPageTree tree;
        pageObjects.clear();
        m_catalog = catalog;
        const PdfValue* pagesRef = catalog ? catalog->find("Pages") : nullptr;
        if (!pagesRef)
            return tree;
        QSet<int> visited;
        Walk walked = walk(*pagesRef, Inherited{}, 0, visited, tree.pages);
        if (walked == Walk::Damaged)
            tree.status = PdfPageTree::Status::Damaged;
        else if (walked == Walk::Read && !tree.pages.isEmpty())
            tree.status = PdfPageTree::Status::Read;
        if (tree.status != PdfPageTree::Status::Read)
            tree.pages.clear();
        return tree;
    }

private:
    enum class Walk { Read, Unreadable, Damaged };

    struct Inherited {
        std::optional<QRectF> mediaBox;
        std::optional<QRectF> cropBox;
        int rotate = 0;
        const PdfValue* resources = nullptr;
    };

    std::optional<QRectF> rect(const PdfValue* value) {
        value = m_objects.resolve(value);
        if (!value || value->type != PdfValue::Type::Array || value->items.size() < 4)
            return std::nullopt;
        double n[4];
        for (int i = 0; i < 4; ++i) {
            const PdfValue* item = m_objects.resolve(&value->items[i]);
            if (!item || !item->isNumber() || !std::isfinite(item->number))
                return std::nullopt;
            n[i] = item->number;
        }
        double left = std::min(n[0], n[2]), right = std::max(n[0], n[2]);
        double bottom = std::min(n[1], n[3]), top = std::max(n[1], n[3]);
        return QRectF(left, bottom, right - left, top - bottom);
    }

    // Follows a reference chain to its value, marking every object on the way as visited: Damaged
    // when one was visited before.
    Walk follow(const PdfValue*& value, QSet<int>& visited) {
        for (int hops = 0; value && value->type == PdfValue::Type::Ref; ++hops) {
            int number = int(value->number);
            if (hops == 8)
                return Walk::Unreadable;
            if (visited.contains(number))
                return Walk::Damaged;
            visited.insert(number);
            value = m_objects.object(number);
        }
        return Walk::Read;
    }

    // A sound page tree is a tree: no node or list of kids is reached twice (which also rules out
    // cycles) and it is not absurdly deep. Each object is visited once and the steps are counted,
    // so the walk is linear in the file's objects.
    Walk walk(const PdfValue& reference, Inherited inherited, int depth, QSet<int>& visited,
              QList<PdfPageBox>& pages) {
        if (depth > maxTreeDepth)
            return Walk::Damaged;
        if (pages.size() > maxPages || ++m_steps > maxWalkSteps)
            return Walk::Unreadable;
        const PdfValue* node = &reference;
        if (Walk followed = follow(node, visited); followed != Walk::Read)
            return followed;
        if (!node || node->type != PdfValue::Type::Dict)
            return Walk::Unreadable;
        // The catalog among the pages leads the engine's loader round for ever.
        if (node == m_catalog)
            return Walk::Damaged;
        if (auto media = rect(node->find("MediaBox")))
            inherited.mediaBox = media;
        if (auto crop = rect(node->find("CropBox")))
            inherited.cropBox = crop;
        if (const PdfValue* rotate = m_objects.resolve(node->find("Rotate"));
            rotate && rotate->isNumber() && std::isfinite(rotate->number))
            inherited.rotate = int(std::fmod(std::trunc(rotate->number), 360.0));
        const PdfValue* ownResources = node->find("Resources");

        const PdfValue* kids = node->find("Kids");
        if (Walk followed = follow(kids, visited); followed != Walk::Read)
            return followed;
        if (kids && kids->type == PdfValue::Type::Array) {
            if (const PdfValue* resources = m_objects.resolve(ownResources);
                resources && resources->type == PdfValue::Type::Dict)
                inherited.resources = resources;
            for (const PdfValue& kid : kids->items) {
                if (Walk walked = walk(kid, inherited, depth + 1, visited, pages); walked != Walk::Read)
                    return walked;
            }
            return Walk::Read;
        }
        // The engine takes /Kids naming one node as that node: not the tree read here.
        if (kids && kids->type != PdfValue::Type::Null)
            oddKids = true;
        pages.append(effectiveBox(inherited));
        // A page's own resources are read when its content is: a page tree check has no use for them.
        pageObjects.append({node, ownResources, inherited.resources});
        return Walk::Read;
    }

    static PdfPageBox effectiveBox(const Inherited& inherited) {
        QRectF media = inherited.mediaBox.value_or(letter);
        if (media.width() <= 0 || media.height() <= 0)
            media = letter;
        QRectF box = media;
        if (inherited.cropBox && inherited.cropBox->width() > 0 && inherited.cropBox->height() > 0) {
            QRectF clipped = inherited.cropBox->intersected(media);
            if (clipped.width() > 0 && clipped.height() > 0)
                box = clipped;
        }
        int turns = (inherited.rotate / 90) % 4;
        if (turns < 0)
            turns += 4;
        return {box, turns};
    }

    Objects& m_objects;
    const PdfValue* m_catalog = nullptr;
    qsizetype m_steps = 0;
};

// Whether blanks and comments run on past the bound after the header line (a file without a header
// in its first kilobyte is no PDF to an engine, which gives up on it at once).
bool blanksRunOnAfterHeader(QByteArrayView bytes) {
    const qsizetype header =
        bytes.first(std::min<qsizetype>(bytes.size(), 1024)).indexOf(QByteArrayView("%PDF-"));
    if (header < 0)
        return false;
    const qsizetype limit = std::min(bytes.size(), header + maxBlanksBeforeFirstObject);
    bool inComment = true; // the header line itself
    for (qsizetype pos = header; pos < limit; ++pos) {
        const char c = bytes[pos];
        if (c == '\r' || c == '\n')
            inComment = false;
        else if (c == '%')
            inComment = true;
        else if (!inComment && !PdfObjectParser::isSpace(c))
            return false;
    }
    return limit < bytes.size();
}

} // namespace

// What reading a file's page tree leaves behind: the objects it was read through, and where the pages
// are among them.
struct PdfFileObjects::Reading {
    // Objects are read as they are first asked for, under this lock; a value once read stays where it
    // is, unchanged, so what was handed out is read without it.
    mutable QMutex lock;
    QByteArrayView bytes;
    bool sound =
        false; // the cross-reference table and a look through the file agree (or only the table is read)
    Budget budget;
    std::optional<TableObjects> table;
    std::optional<ScannedObjects> scanned;
    Objects* chosen = nullptr;
    PdfPageTree tree;
    QList<PageObjects> pages;
    bool oddKids = false; // some node of the tree read has /Kids that are no list
};

PdfFileObjects::PdfFileObjects(QByteArrayView bytes, PdfObjectLookup lookup)
    : m_reading(std::make_unique<Reading>()) {
    readTree(bytes, lookup);
    refuseWhereTheEngineMayLoop();
}

void PdfFileObjects::readTree(QByteArrayView bytes, PdfObjectLookup lookup) {
    Reading& r = *m_reading;
    r.bytes = bytes;
    Budget& budget = r.budget;
    if (blanksRunOnAfterHeader(bytes)) {
        r.tree = {PdfPageTree::Status::TooCostly, {}};
        return;
    }
    // Past the bound only the table is read, which touches what the page tree needs and no more.
    const bool large = bytes.size() > maxScannedBytes;
    if (large && lookup == PdfObjectLookup::Both)
        lookup = PdfObjectLookup::Table;
    if (lookup != PdfObjectLookup::Scan) {
        if (auto sections = readPdfCrossReference(bytes, &budget.values, &budget.inflateAllowance))
            r.table.emplace(bytes, std::move(*sections), budget);
    }
    std::optional<TableObjects>& table = r.table;
    auto readTable = [&](TreeWalk& walk) -> PdfPageTree {
        if (!table)
            return {};
        PdfPageTree tree = walk.read(table->resolve(&table->root()));
        // A table that misleads is not what a PDF engine goes by: it looks through the file.
        if (table->inconsistent() || budget.cutShort)
            return {};
        return tree;
    };
    auto keep = [&r](PdfPageTree tree, Objects* objects, TreeWalk& walk) {
        r.tree = std::move(tree);
        if (r.tree.status == PdfPageTree::Status::Read) {
            r.chosen = objects;
            r.pages = walk.pageObjects;
            r.oddKids = walk.oddKids;
        }
    };
    if (lookup == PdfObjectLookup::Table) {
        if (table) {
            TreeWalk walk(*table);
            keep(readTable(walk), &*table, walk);
            r.sound = true;
        }
        if (large && r.tree.status == PdfPageTree::Status::Unreadable)
            r.tree.status = PdfPageTree::Status::TooCostly;
        return;
    }
    ScannedObjects& scanned = r.scanned.emplace(bytes, table ? &*table : nullptr, budget);
    auto readScan = [&](TreeWalk& walk) -> PdfPageTree {
        if (budget.cutShort)
            return {};
        PdfPageTree tree = walk.read(scanned.catalog());
        return budget.cutShort ? PdfPageTree{} : tree;
    };
    TreeWalk scanWalk(scanned);
    // Where both ways see the same objects (any sound file, updated or not), one walk serves both.
    if (lookup == PdfObjectLookup::Scan || !table || (!budget.cutShort && scanned.agreesWith(*table))) {
        r.sound = table && lookup != PdfObjectLookup::Scan;
        keep(readScan(scanWalk), &scanned, scanWalk);
        return;
    }
    // Refused when either way finds damage: which one a PDF engine takes depends on how far it
    // trusts the table.
    TreeWalk tableWalk(*table);
    PdfPageTree byTable = readTable(tableWalk);
    PdfPageTree byScan = readScan(scanWalk);
    if (byTable.status == PdfPageTree::Status::Damaged || byScan.status == PdfPageTree::Status::Damaged)
        r.tree = {PdfPageTree::Status::Damaged, {}};
    else if (byTable.status == PdfPageTree::Status::Read)
        keep(std::move(byTable), &*table, tableWalk);
    else
        keep(std::move(byScan), &scanned, scanWalk);
}

// The engine reads the tree's nodes with a parser of its own, which may see a loop where ours saw
// none or no tree at all (a dictionary it runs on into the next object's text); its load then never
// returns. Every definition, as the table places it and as the look through the file found it, is
// read its way.
void PdfFileObjects::refuseWhereTheEngineMayLoop() {
    Reading& r = *m_reading;
    std::vector<PdfObjectDefinition> definitions =
        r.scanned ? r.scanned->takeDefinitions() : std::vector<PdfObjectDefinition>{};
    if (r.tree.status == PdfPageTree::Status::Damaged || r.tree.status == PdfPageTree::Status::TooCostly)
        return;
    // Where the tree was read whole through objects found well formed (nothing the engine's parser
    // reads otherwise), with /Kids lists alone, and the table and the look through the file agree,
    // the engine's walk follows the nodes this walk followed, or fewer: this walk's own checks (no
    // node twice, none deeper than any real file's) cover it, and a sound file costs nothing more.
    if (r.tree.status == PdfPageTree::Status::Read && r.sound && !r.oddKids && !r.budget.malformed &&
        !r.budget.cutShort)
        return;
    // Where the table and the look through the file agree, the table adds no definition.
    if (r.table && !(r.scanned && r.sound)) {
        QSet<qsizetype> inFile;
        for (const PdfObjectDefinition& definition : definitions) {
            if (definition.data.data() == r.bytes.data())
                inFile.insert(definition.valueAt);
        }
        // The look through the file found the members of object streams already.
        if (!r.scanned) {
            const std::vector<PdfObjectDefinition>& members = r.table->memberDefinitions();
            definitions.insert(definitions.end(), members.begin(), members.end());
        }
        const auto& objects = r.table->table().objects;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (it->inStream())
                continue;
            const qsizetype at = pdfEngineValueAfterHeader(r.bytes, it->offset);
            if (at >= 0 && !inFile.contains(at))
                definitions.push_back({it.key(), r.bytes, at});
        }
    }
    // Each definition of a sound file is read once over its own bytes; only run-on objects read more.
    const qsizetype decoded = maxInflatedBytesPerFile - r.budget.inflateAllowance;
    const qsizetype lexBudget = 2 * (r.bytes.size() + decoded) + 1024 * 1024;
    // The engine's steps are cheap: far more than this reader's walk takes are allowed before a file of
    // shared nodes is refused.
    const PdfEngineWalk walk = pdfEnginePageWalk(definitions, maxTreeDepth, 8 * maxWalkSteps, lexBudget);
    if (walk == PdfEngineWalk::Ends)
        return;
    r.tree = {walk == PdfEngineWalk::MayLoop ? PdfPageTree::Status::Damaged : PdfPageTree::Status::TooCostly,
              {}};
    r.chosen = nullptr;
    r.pages.clear();
}

PdfFileObjects::~PdfFileObjects() = default;

const PdfPageTree& PdfFileObjects::tree() const {
    return m_reading->tree;
}

const PdfValue* PdfFileObjects::page(int index) const {
    return index >= 0 && index < m_reading->pages.size() ? m_reading->pages[index].page : nullptr;
}

const PdfValue* PdfFileObjects::resources(int index) const {
    if (index < 0 || index >= m_reading->pages.size())
        return nullptr;
    const PageObjects& page = m_reading->pages[index];
    const PdfValue* own = page.ownResources;
    if (own && own->type == PdfValue::Type::Ref) {
        QMutexLocker lock(&m_reading->lock);
        own = m_reading->chosen->resolve(own);
    }
    return own && own->type == PdfValue::Type::Dict ? own : page.inheritedResources;
}

const PdfValue* PdfFileObjects::resolve(const PdfValue* value) {
    if (!m_reading->chosen || !value || value->type != PdfValue::Type::Ref)
        return m_reading->chosen ? value : nullptr;
    QMutexLocker lock(&m_reading->lock);
    return m_reading->chosen->resolve(value);
}

bool PdfFileObjects::limitReached() const {
    QMutexLocker lock(&m_reading->lock);
    return m_reading->budget.cutShort || m_reading->budget.values <= 0;
}

std::optional<QByteArray> PdfFileObjects::streamData(const PdfValue* reference, qsizetype maxOutput) {
    const auto stream = rawStream(reference);
    if (!stream)
        return std::nullopt;
    // Bounded by the caller alone: content is read a page at a time and let go, unlike the objects
    // the file's allowance counts, which stay.
    return decodePdfStream(*stream->first, stream->second, maxOutput);
}

std::optional<std::pair<const PdfValue*, QByteArrayView>>
PdfFileObjects::rawStream(const PdfValue* reference) {
    Objects* objects = m_reading->chosen;
    if (!objects || !reference || reference->type != PdfValue::Type::Ref)
        return std::nullopt;
    QMutexLocker lock(&m_reading->lock);
    const PdfValue* dict = objects->resolve(reference);
    std::optional<QByteArrayView> raw = objects->streamBytes(int(reference->number));
    if (!dict || dict->type != PdfValue::Type::Dict || !raw)
        return std::nullopt;
    return std::make_pair(dict, *raw);
}

PdfPageTree readPdfPageTree(QByteArrayView bytes, PdfObjectLookup lookup) {
    return PdfFileObjects(bytes, lookup).tree();
}

std::optional<QList<PdfPageBox>> readPdfPageBoxes(QByteArrayView bytes) {
    PdfPageTree tree = readPdfPageTree(bytes);
    if (tree.status != PdfPageTree::Status::Read)
        return std::nullopt;
    return tree.pages;
}
