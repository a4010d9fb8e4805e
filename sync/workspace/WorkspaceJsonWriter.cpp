/*
 * Turns workspace records into JSON bytes by walking each record's field table and appending
 * punctuation, keys and values straight into one QByteArray. The Form chosen at construction sets
 * both the member order (sorted by key, or required members first) and how numbers are written.
 * The sizeHint functions estimate output length from fixed per-record allowances plus the lengths
 * of texts, bytes and quads, so callers can reserve room once. snapshot() reserves the sum of
 * those estimates, writes the five top-level members in a fixed order with tombstones sorted by
 * their UUID text, and drops the whole result if a non-finite number was written.
 */
#include "sync/workspace/WorkspaceJsonWriter.h"

#include "sync/workspace/RecordFields.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Keys, UUIDs, numbers and punctuation of a record with every optional member: an upper bound for
// everything but texts, bytes and lists.
constexpr qsizetype kObjectFrame = 480;
constexpr qsizetype kAnchorFrame = 200;
// Allowance per number inside a quad: a quad of 8 numbers is counted as 2 + 8 × 24 = 194 bytes.
constexpr qsizetype kNumberBytes = 24;
constexpr qsizetype kLinkFrame = 400;
constexpr qsizetype kChangeFrame = 160;

// An absent text adds nothing; a present one counts its UTF-16 units plus 8 for its quotes and a
// few escapes.
qsizetype textHint(const std::optional<QString>& text) {
    // UTF-8 takes at most three bytes for a UTF-16 unit; most texts here are ASCII.
    return text ? text->size() + 8 : 0;
}

// Four characters for each started group of three bytes, plus 4: 10 bytes give (12 / 3) × 4 + 4 =
// 20.
qsizetype bytesHint(const std::optional<QByteArray>& bytes) {
    return bytes ? (bytes->size() + 2) / 3 * 4 + 4 : 0;
}

// One anchor holding one quad of 8 numbers, with no quote or label, adds 200 + 2 + 192 = 394 to
// the object's 480-byte allowance.
qsizetype objectHint(const WorkspaceObject& o) {
    qsizetype size =
        kObjectFrame + textHint(o.color) + textHint(o.text) + bytesHint(o.inkData) + bytesHint(o.richText);
    for (const WorkspaceAnchor& a : o.anchors) {
        size += kAnchorFrame + textHint(a.quoteExact) + textHint(a.label);
        for (const auto& quad : a.quads)
            size += 2 + quad.size() * kNumberBytes;
    }
    return size;
}

// Adds the carried object's estimate or a link's fixed allowance to the change's own allowance.
qsizetype changeHint(const Change& c) {
    return kChangeFrame + (c.object ? objectHint(*c.object) : 0) + (c.link ? kLinkFrame : 0);
}

} // namespace

// The snapshot file writes numbers the way QJsonValue would so its bytes match QJsonDocument's
// output; a journal line takes the shortest form.
WorkspaceJsonWriter::WorkspaceJsonWriter(QByteArray& out, Form form)
    : JsonBytesWriter(out, form == Form::SnapshotFile ? Numbers::AsQJsonValue : Numbers::Shortest),
      m_form(form) {}

qsizetype WorkspaceJsonWriter::sizeHint(const WorkspaceObject& object) {
    return objectHint(object);
}

qsizetype WorkspaceJsonWriter::sizeHint(const WorkspaceLink&) {
    return kLinkFrame;
}

qsizetype WorkspaceJsonWriter::sizeHint(const EntityRecord& record) {
    return kChangeFrame + (record.object ? objectHint(*record.object) : 0) + (record.link ? kLinkFrame : 0);
}

// An outbox record without a change is estimated at a bare change allowance.
qsizetype WorkspaceJsonWriter::sizeHint(const OutboxRecord& record) {
    return record.change ? changeHint(*record.change) : kChangeFrame;
}

// fields.list holds member pointers in a variant; byKey and requiredFirst are index orders into
// it, and std::visit picks the member() overload from each pointer's type.
template <typename Record> void WorkspaceJsonWriter::record(const Record& r) {
    const auto& fields = fieldsOf(r);
    m_out += '{';
    for (const quint8 i : m_form == Form::SnapshotFile ? fields.byKey : fields.requiredFirst) {
        const auto& field = fields.list[i];
        std::visit([&](auto at) { member(field.key, r.*at); }, field.member);
    }
    m_out += '}';
}

// Whether a comma is needed comes from the bytes already written: only right after the '{' that
// record() just appended is there none. Keys are copied without escaping, so a field's key must
// need no escaping.
template <typename T> void WorkspaceJsonWriter::member(std::string_view key, const T& v) {
    if (!m_out.endsWith('{'))
        m_out += ',';
    m_out += '"';
    m_out.append(key.data(), qsizetype(key.size()));
    m_out += "\":";
    value(v);
}

// An absent optional writes nothing at all, not even a comma, since the comma is decided only in
// the inner call.
template <typename T> void WorkspaceJsonWriter::member(std::string_view key, const std::optional<T>& v) {
    if (v)
        member(key, *v);
}

void WorkspaceJsonWriter::value(const QList<WorkspaceAnchor>& anchors) {
    m_out += '[';
    for (qsizetype i = 0; i < anchors.size(); ++i) {
        if (i > 0)
            m_out += ',';
        record(anchors[i]);
    }
    m_out += ']';
}

void WorkspaceJsonWriter::write(const EntityRecord& e) {
    record(e);
}

// entityId is always written first; "change" appears only when the record carries one.
void WorkspaceJsonWriter::write(const OutboxRecord& r, const EntityRecord* entity) {
    m_out += "{\"entityId\":";
    uuid(r.entityId);
    if (r.change) {
        m_out += ",\"change\":";
        // A local edit queues the upsert of the very value the record gives its entity: named, not
        // written twice.
        const bool upsertOfEntity = entity && ((entity->object && r.change->isUpsertOf(*entity->object)) ||
                                               (entity->link && r.change->isUpsertOf(*entity->link)));
        if (upsertOfEntity)
            m_out += "\"upsert\"";
        else
            record(*r.change);
    }
    m_out += '}';
}

std::optional<QByteArray> WorkspaceJsonWriter::snapshot(const WorkspaceSnapshot& snapshot) {
    // 128 bytes for the top-level frame and cursor, 64 for each tombstone's key and date, and a
    // link allowance for each link.
    qsizetype hint = 128 + snapshot.tombstones.size() * 64 + snapshot.links.size() * kLinkFrame;
    for (const WorkspaceObject& o : snapshot.objects)
        hint += objectHint(o);
    for (const Change& c : snapshot.outbox)
        hint += changeHint(c);
    QByteArray out;
    out.reserve(hint);
    WorkspaceJsonWriter writer(out, Form::SnapshotFile);
    const auto list = [&](const auto& records) {
        out += '[';
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (i > 0)
                out += ',';
            writer.record(records[i]);
        }
        out += ']';
    };
    out += "{\"objects\":";
    list(snapshot.objects);
    out += ",\"links\":";
    list(snapshot.links);
    // An object keyed by UUID text, in the order of that text.
    out += ",\"tombstones\":{";
    using Key = std::array<char, kUuidChars>;
    // Pointers into the snapshot's map stay valid because the snapshot is const and nothing
    // changes it while writing.
    std::vector<std::pair<Key, const QDateTime*>> tombstones;
    tombstones.reserve(size_t(snapshot.tombstones.size()));
    for (auto it = snapshot.tombstones.constBegin(); it != snapshot.tombstones.constEnd(); ++it) {
        Key text;
        uuidChars(it.key(), text.data());
        tombstones.emplace_back(text, &it.value());
    }
    // std::array compares character by character, so keys end up ordered by their UUID text as
    // bytes.
    std::sort(tombstones.begin(), tombstones.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < tombstones.size(); ++i) {
        out += i == 0 ? "\"" : ",\"";
        out.append(tombstones[i].first.data(), kUuidChars);
        out += "\":";
        writer.date(*tombstones[i].second);
    }
    out += "},\"outbox\":";
    list(snapshot.outbox);
    out += ",\"cursor\":";
    writer.integer(snapshot.cursor);
    out += '}';
    // Checked once at the end: if any number written was not finite, the whole text is discarded
    // rather than returned.
    if (!writer.wroteOnlyFiniteNumbers())
        return std::nullopt;
    return out;
}
