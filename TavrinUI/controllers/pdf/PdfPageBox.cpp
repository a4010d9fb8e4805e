/*
 * Reads each page's visible box and rotation straight from a PDF's bytes without trusting its
 * cross-reference table. scanObjects finds every "n g obj" header and the Root given by a trailer
 * or XRef stream, and expandObjectStreams inflates ObjStm streams and adds their members to the
 * same object map. pageTree then resolves the catalog and walks the Pages tree, passing MediaBox,
 * CropBox and Rotate from parents down to each leaf. Budgets on parsed values, inflated bytes and
 * walk steps bound the work; when the value budget or inflation allowance runs out, the read
 * counts as cut short and gives no pages.
 */
#include "PdfPageBox.h"

#include "Inflate.h"
#include "PdfObjectParser.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <limits>

namespace {

// Real object streams hold a few hundred objects: far below a megabyte.
constexpr qsizetype maxObjectStreamBytes = 8 * 1024 * 1024;
// Shared by all object streams of one file, whatever their count.
constexpr qsizetype maxInflatedBytesPerFile = 64 * 1024 * 1024;
constexpr int maxObjectsPerStream = 100000;
// Values made while reading one file, all objects together (about 100 bytes each).
constexpr qsizetype maxValuesPerFile = 2000000;
constexpr int maxTreeDepth = 64;
constexpr int maxPages = 200000;
constexpr qsizetype maxWalkSteps = 2 * maxPages;

// A number from the file as an offset or length within [0, limit], or nothing: the file's numbers
// may be of any size, fractional or not finite.
std::optional<qsizetype> offsetWithin(const PdfValue* value, qsizetype limit) {
    // Fractions are truncated toward zero: 12.7 gives 12; negative, infinite, NaN or over-limit
    // values give nothing.
    if (!value || !value->isNumber() || !std::isfinite(value->number) || value->number < 0 ||
        value->number > double(limit))
        return std::nullopt;
    return qsizetype(value->number);
}
// The page size used when no usable media box is given: US Letter in points.
const QRectF letter(0, 0, 612, 792);

struct Entry {
    // The byte offset of the definition; a member of an object stream gets its stream's offset
    // plus 0.5, sorting it just after the stream and before any later definition.
    double order = 0;
    PdfValue value;
    // -1 when the object has no stream.
    qsizetype streamStart = -1;
    qsizetype streamLength = 0;
};

class PdfStructure {
public:
    explicit PdfStructure(QByteArrayView bytes) : m_bytes(bytes) {}

    // Order matters: object streams can only be expanded once every stream object is known.
    PdfPageTree pageTree() {
        PdfPageTree tree;
        scanObjects();
        expandObjectStreams();
        if (m_cutShort)
            return tree; // what was read is incomplete
        const PdfValue* root = resolve(m_root);
        // Without a usable trailer Root, the Catalog defined latest in the file stands in.
        if (!root || root->type != PdfValue::Type::Dict) {
            root = findCatalog();
            if (!root)
                return tree;
        }
        const PdfValue* pagesRef = root->find("Pages");
        if (!pagesRef)
            return tree;
        QSet<int> visited;
        Inherited inherited;
        Walk walked = walk(*pagesRef, inherited, 0, visited, tree.pages);
        if (walked == Walk::Damaged)
            tree.status = PdfPageTree::Status::Damaged;
        else if (walked == Walk::Read && !tree.pages.isEmpty())
            tree.status = PdfPageTree::Status::Read;
        // An Unreadable walk or an empty tree leaves the default status, and any partly collected
        // pages are dropped.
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
    };

    void store(int number, Entry entry) {
        auto it = m_objects.find(number);
        // Equal or later order wins, so the last definition of a number in the file replaces the
        // others.
        if (it == m_objects.end() || it->order <= entry.order)
            m_objects.insert(number, std::move(entry));
    }

    // Objects are found by their "n g obj" headers rather than through the cross-reference table, so
    // that damaged or incrementally updated files still read; a later definition replaces an earlier.
    void scanObjects() {
        qsizetype pos = 0;
        QByteArrayView bytes = m_bytes;
        // -2 means not searched yet and -1 means no further trailer; a found trailer is searched
        // again once pos passes it.
        qsizetype trailer = -2;
        while (pos < bytes.size()) {
            qsizetype found = bytes.indexOf(QByteArrayView("obj"), pos);
            if (trailer != -1 && trailer < pos)
                trailer = bytes.indexOf(QByteArrayView("trailer"), pos);
            if (trailer >= 0 && (found < 0 || trailer < found)) {
                PdfObjectParser parser(bytes, trailer + 7, &m_valueBudget);
                PdfValue dict = parser.parse();
                m_cutShort |= parser.cutShort();
                if (const PdfValue* root = dict.find("Root"))
                    m_root = *root;
                // The max keeps pos moving forward even when the parser stops at once, so the loop
                // always ends.
                pos = std::max(parser.position(), trailer + 7);
                continue;
            }
            if (found < 0)
                break;
            pos = found + 3;
            auto number = objectNumberBefore(found);
            // Rejects "obj" as the start of a longer word; "endobj" already fails in
            // objectNumberBefore because 'd' precedes it.
            if (!number || (pos < bytes.size() && !PdfObjectParser::isSpace(bytes[pos]) &&
                            !PdfObjectParser::isDelimiter(bytes[pos])))
                continue;
            PdfObjectParser parser(bytes, pos, &m_valueBudget);
            Entry entry;
            entry.order = double(found);
            entry.value = parser.parse();
            m_cutShort |= parser.cutShort();
            if (m_cutShort)
                return;
            pos = std::max(parser.position(), pos);
            parser.skipSpace();
            qsizetype after = parser.position();
            if (bytes.sliced(after).startsWith("stream")) {
                qsizetype start = after + 6;
                if (start < bytes.size() && bytes[start] == '\r')
                    ++start;
                if (start < bytes.size() && bytes[start] == '\n')
                    ++start;
                qsizetype end = streamEnd(entry.value, start);
                entry.streamStart = start;
                entry.streamLength = end - start;
                // Skipping the stream body keeps "obj" bytes inside binary data from being read as
                // headers.
                pos = end;
            }
            if (entry.value.type == PdfValue::Type::Dict && entry.value.find("Type") &&
                entry.value.find("Type")->isName("XRef")) {
                if (const PdfValue* root = entry.value.find("Root"))
                    m_root = *root;
            }
            store(*number, std::move(entry));
        }
    }

    // Walks back over "n g ": white space, generation digits, white space, then 1 to 9
    // object-number digits with white space, a delimiter or the file's start before them. "12 0
    // obj" gives 12, "x12 0 obj" nothing; nine digits keep toInt within int.
    std::optional<int> objectNumberBefore(qsizetype objPos) const {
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
        return m_bytes.sliced(i, numberEnd - i).toInt();
    }

    // /Length is trusted only when "endstream" follows it after white space; a /Length given as a
    // reference is no number here. Otherwise the first "endstream" ends the stream, or the file's
    // end when there is none.
    qsizetype streamEnd(const PdfValue& dict, qsizetype start) const {
        if (auto length = offsetWithin(dict.find("Length"), m_bytes.size() - start)) {
            PdfObjectParser check(m_bytes, start + *length);
            check.skipSpace();
            if (m_bytes.sliced(check.position()).startsWith("endstream"))
                return start + *length;
        }
        qsizetype end = m_bytes.indexOf(QByteArrayView("endstream"), start);
        return end < 0 ? m_bytes.size() : end;
    }

    void expandObjectStreams() {
        QList<std::pair<int, Entry>> streams;
        // Collected first because expanding stores into m_objects, which must not change while
        // iterated.
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            const PdfValue* type = it->value.find("Type");
            if (it->streamStart >= 0 && type && type->isName("ObjStm"))
                streams.append({it.key(), *it});
        }
        for (const auto& [number, entry] : streams) {
            expandObjectStream(entry);
            if (m_cutShort)
                return;
        }
    }

    void expandObjectStream(const Entry& entry) {
        const PdfValue& dict = entry.value;
        // Only FlateDecode alone, as a name or one-element array, or no filter is read; any other
        // filter skips the stream.
        const PdfValue* filter = resolve(dict.find("Filter"));
        bool flate = false;
        if (filter && filter->isName("FlateDecode"))
            flate = true;
        else if (filter && filter->type == PdfValue::Type::Array && filter->items.size() == 1 &&
                 filter->items[0].isName("FlateDecode"))
            flate = true;
        else if (filter && filter->type != PdfValue::Type::Null)
            return;
        if (dict.find("DecodeParms"))
            return; // predictors are not used on object streams in practice
        auto count = offsetWithin(resolve(dict.find("N")), maxObjectsPerStream);
        if (!count)
            return;
        QByteArrayView raw = m_bytes.sliced(entry.streamStart, entry.streamLength);
        QByteArray data;
        if (flate) {
            // Every stream is capped, and so are all of one file's streams together.
            qsizetype cap = std::min(maxObjectStreamBytes, maxInflatedBytesPerFile - m_inflatedBytes);
            auto inflated = inflateStream(raw, cap);
            if (!inflated) {
                // A stream beyond what is left of the file's allowance leaves the reading incomplete.
                m_cutShort |= cap < maxObjectStreamBytes;
                return;
            }
            data = std::move(*inflated);
            m_inflatedBytes += data.size();
        } else {
            data = raw.toByteArray();
        }
        auto first = offsetWithin(resolve(dict.find("First")), data.size());
        if (!first)
            return;
        PdfObjectParser header(data, 0, &m_valueBudget);
        // The header holds pairs of object number and offset from First; the first malformed pair
        // ends the stream.
        for (qsizetype i = 0; i < *count; ++i) {
            PdfValue number = header.parse();
            PdfValue offset = header.parse();
            auto objectNumber = offsetWithin(&number, std::numeric_limits<int>::max());
            auto at = offsetWithin(&offset, data.size() - *first - 1);
            if (!objectNumber || !at)
                break;
            PdfObjectParser body(data, *first + *at, &m_valueBudget);
            Entry inner;
            inner.order = entry.order + 0.5;
            inner.value = body.parse();
            m_cutShort |= body.cutShort();
            store(int(*objectNumber), std::move(inner));
        }
        m_cutShort |= header.cutShort();
    }

    const PdfValue* resolve(const PdfValue* value) const {
        // At most 8 hops; an unknown object number gives nullptr.
        for (int hops = 0; value && value->type == PdfValue::Type::Ref && hops < 8; ++hops) {
            auto it = m_objects.constFind(int(value->number));
            value = it == m_objects.cend() ? nullptr : &it->value;
        }
        return value;
    }
    const PdfValue* resolve(const PdfValue& value) const { return resolve(&value); }

    const PdfValue* findCatalog() const {
        const PdfValue* best = nullptr;
        double bestOrder = -1;
        for (const Entry& entry : m_objects) {
            const PdfValue* type = entry.value.find("Type");
            if (type && type->isName("Catalog") && entry.order > bestOrder) {
                best = &entry.value;
                bestOrder = entry.order;
            }
        }
        return best;
    }

    std::optional<QRectF> rect(const PdfValue* value) const {
        value = resolve(value);
        if (!value || value->type != PdfValue::Type::Array || value->items.size() < 4)
            return std::nullopt;
        double n[4];
        for (int i = 0; i < 4; ++i) {
            const PdfValue* item = resolve(value->items[i]);
            if (!item || !item->isNumber() || !std::isfinite(item->number))
                return std::nullopt;
            n[i] = item->number;
        }
        // Corners may come in any order: [0 792 612 0] gives x 0, y 0, width 612, height 792.
        double left = std::min(n[0], n[2]), right = std::max(n[0], n[2]);
        double bottom = std::min(n[1], n[3]), top = std::max(n[1], n[3]);
        return QRectF(left, bottom, right - left, top - bottom);
    }

    // Follows a reference chain to its value, marking every object on the way as visited: Damaged
    // when one was visited before.
    Walk follow(const PdfValue*& value, QSet<int>& visited) const {
        for (int hops = 0; value && value->type == PdfValue::Type::Ref; ++hops) {
            int number = int(value->number);
            // A ninth reference in a row is Unreadable, not Damaged.
            if (hops == 8)
                return Walk::Unreadable;
            if (visited.contains(number))
                return Walk::Damaged;
            visited.insert(number);
            auto it = m_objects.constFind(number);
            value = it == m_objects.cend() ? nullptr : &it->value;
        }
        return Walk::Read;
    }

    // A sound page tree is a tree: no node or list of kids is reached twice (which also rules out
    // cycles) and it is not absurdly deep. Each object is visited once and the steps are counted,
    // so the walk is linear in the file's objects.
    Walk walk(const PdfValue& reference, Inherited inherited, int depth, QSet<int>& visited,
              QList<PdfPageBox>& pages) const {
        if (depth > maxTreeDepth)
            return Walk::Damaged;
        if (pages.size() > maxPages || ++m_steps > maxWalkSteps)
            return Walk::Unreadable;
        const PdfValue* node = &reference;
        if (Walk followed = follow(node, visited); followed != Walk::Read)
            return followed;
        if (!node || node->type != PdfValue::Type::Dict)
            return Walk::Unreadable;
        // A node's own boxes replace the inherited ones; inherited is a copy, so siblings never
        // see each other's.
        if (auto media = rect(node->find("MediaBox")))
            inherited.mediaBox = media;
        if (auto crop = rect(node->find("CropBox")))
            inherited.cropBox = crop;
        if (const PdfValue* rotate = resolve(node->find("Rotate"));
            rotate && rotate->isNumber() && std::isfinite(rotate->number))
            inherited.rotate = int(std::fmod(std::trunc(rotate->number), 360.0));

        const PdfValue* kids = node->find("Kids");
        // Kids given by reference is marked visited too, so a kids list shared by two nodes makes
        // the tree Damaged.
        if (Walk followed = follow(kids, visited); followed != Walk::Read)
            return followed;
        if (kids && kids->type == PdfValue::Type::Array) {
            for (const PdfValue& kid : kids->items) {
                if (Walk walked = walk(kid, inherited, depth + 1, visited, pages); walked != Walk::Read)
                    return walked;
            }
            return Walk::Read;
        }
        // A node with no Kids array is a page.
        pages.append(effectiveBox(inherited));
        return Walk::Read;
    }

    static PdfPageBox effectiveBox(const Inherited& inherited) {
        QRectF media = inherited.mediaBox.value_or(letter);
        if (media.width() <= 0 || media.height() <= 0)
            media = letter;
        QRectF box = media;
        if (inherited.cropBox && inherited.cropBox->width() > 0 && inherited.cropBox->height() > 0) {
            // A crop box with no area, or none overlapping the media box, leaves the media box.
            QRectF clipped = inherited.cropBox->intersected(media);
            if (clipped.width() > 0 && clipped.height() > 0)
                box = clipped;
        }
        // 270 gives 3; -90 gives -1, then 3; 45 gives 0.
        int turns = (inherited.rotate / 90) % 4;
        if (turns < 0)
            turns += 4;
        return {box, turns};
    }

    QByteArrayView m_bytes;
    QHash<int, Entry> m_objects;
    PdfValue m_root;
    // Handed by pointer to every parser of this file, so all of them draw on one budget.
    qsizetype m_valueBudget = maxValuesPerFile;
    // Mutable because walk is const yet counts every call.
    mutable qsizetype m_steps = 0;
    qsizetype m_inflatedBytes = 0;
    bool m_cutShort = false;
};

} // namespace

PdfPageTree readPdfPageTree(QByteArrayView bytes) {
    return PdfStructure(bytes).pageTree();
}

std::optional<QList<PdfPageBox>> readPdfPageBoxes(QByteArrayView bytes) {
    PdfPageTree tree = readPdfPageTree(bytes);
    // Every status other than Read gives nothing.
    if (tree.status != PdfPageTree::Status::Read)
        return std::nullopt;
    return tree.pages;
}
