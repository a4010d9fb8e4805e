#pragma once

#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

// The fields of each record the workspace's JSON holds, spelled once: the JSON key (named as the
// field), the member it codes, and whether it may be left out. Three codecs walk these tables:
// WorkspaceJson (QJsonValue: the sync endpoint and the general reader of the files),
// WorkspaceJsonReader (the files' strict reader) and WorkspaceJsonWriter (the files' writer). A field
// added here is written and read by all three; each value type's coding is the codec's own.
//
// The documents around the records (the snapshot file's members, a journal record's lists and its
// outbox entries, which may name the upsert of their entity's value) are framing, written out where
// each document is coded.

// Whether a field may be left out. Absent optional fields are never written.
enum class Presence {
    Required,
    Optional,        // absent, or null when read: the field is absent
    OptionalNotNull, // absent, or when present holds its value (null is refused): the journal's records
};

// Where a field lives: a pointer to its member, of one of the value types the codecs know.
template <typename Record>
using FieldMember =
    std::variant<QUuid Record::*, std::optional<QUuid> Record::*, qint64 Record::*,
                 std::optional<qint64> Record::*, double Record::*, std::optional<QString> Record::*,
                 std::optional<QByteArray> Record::*, QDateTime Record::*, std::optional<QDateTime> Record::*,
                 WorkspaceObjectKind Record::*, CoordSpace Record::*, WorkspaceLinkKind Record::*,
                 SyncEntityType Record::*, ChangeOp Record::*, QList<QList<double>> Record::*,
                 QList<WorkspaceAnchor> Record::*, std::optional<CanvasRect> Record::*,
                 std::optional<WorkspaceObject> Record::*, std::optional<WorkspaceLink> Record::*>;

template <typename T> inline constexpr bool kIsOptional = false;
template <typename T> inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename Record> struct Field {
    std::string_view key;
    FieldMember<Record> member;
    Presence presence = Presence::Required;
    // A text that many records repeat word for word (a highlight's colour): a reader may share it.
    bool repeats = false;

    // Required unless the member is optional, then optional.
    template <typename T>
    constexpr Field(std::string_view name, T Record::*at)
        : key(name), member(at), presence(kIsOptional<T> ? Presence::Optional : Presence::Required) {}
    template <typename T>
    constexpr Field(std::string_view name, T Record::*at, Presence p, bool repeated = false)
        : key(name), member(at), presence(p), repeats(repeated) {}
};

// A record's fields in the order of the record, and the two orders they are written in.
template <typename Record, std::size_t N> struct RecordFields {
    std::array<Field<Record>, N> list;
    // Required fields first, then optional ones, each in the record's order: a journal line's order.
    std::array<quint8, N> requiredFirst{};
    // By key, as QJsonObject keeps its keys: the snapshot file's order.
    std::array<quint8, N> byKey{};
    quint32 required = 0; // bit i: list[i] is required

    constexpr explicit RecordFields(const std::array<Field<Record>, N>& fields) : list(fields) {
        static_assert(N <= 32);
        std::size_t next = 0;
        for (const bool wantRequired : {true, false})
            for (std::size_t i = 0; i < N; ++i)
                if ((list[i].presence == Presence::Required) == wantRequired)
                    requiredFirst[next++] = quint8(i);
        for (std::size_t i = 0; i < N; ++i) {
            byKey[i] = quint8(i);
            if (list[i].presence == Presence::Required)
                required |= quint32(1) << i;
        }
        std::sort(byKey.begin(), byKey.end(),
                  [this](quint8 a, quint8 b) { return list[a].key < list[b].key; });
    }
};

inline constexpr RecordFields kCanvasRectFields{std::to_array<Field<CanvasRect>>({
    {"x", &CanvasRect::x},
    {"y", &CanvasRect::y},
    {"width", &CanvasRect::width},
    {"height", &CanvasRect::height},
})};

inline constexpr RecordFields kAnchorFields{std::to_array<Field<WorkspaceAnchor>>({
    {"documentId", &WorkspaceAnchor::documentId},
    {"pageId", &WorkspaceAnchor::pageId},
    {"pageIndex", &WorkspaceAnchor::pageIndex},
    {"quads", &WorkspaceAnchor::quads},
    {"quoteExact", &WorkspaceAnchor::quoteExact},
    {"label", &WorkspaceAnchor::label},
})};

inline constexpr RecordFields kObjectFields{std::to_array<Field<WorkspaceObject>>({
    {"id", &WorkspaceObject::id},
    {"projectId", &WorkspaceObject::projectId},
    {"spaceId", &WorkspaceObject::spaceId},
    {"kind", &WorkspaceObject::kind},
    {"coordSpace", &WorkspaceObject::coordSpace},
    {"canvas", &WorkspaceObject::canvas},
    {"color", &WorkspaceObject::color, Presence::Optional, /*repeats=*/true},
    {"text", &WorkspaceObject::text},
    {"inkData", &WorkspaceObject::inkData},
    {"richText", &WorkspaceObject::richText},
    {"anchors", &WorkspaceObject::anchors},
    {"updatedAt", &WorkspaceObject::updatedAt},
    {"deletedAt", &WorkspaceObject::deletedAt},
    {"version", &WorkspaceObject::version},
    {"paragraphTable", &WorkspaceObject::paragraphTable},
})};

inline constexpr RecordFields kLinkFields{std::to_array<Field<WorkspaceLink>>({
    {"id", &WorkspaceLink::id},
    {"projectId", &WorkspaceLink::projectId},
    {"spaceId", &WorkspaceLink::spaceId},
    {"srcObjectId", &WorkspaceLink::srcObjectId},
    {"dstObjectId", &WorkspaceLink::dstObjectId},
    {"kind", &WorkspaceLink::kind},
    {"updatedAt", &WorkspaceLink::updatedAt},
    {"deletedAt", &WorkspaceLink::deletedAt},
    {"version", &WorkspaceLink::version},
})};

inline constexpr RecordFields kChangeFields{std::to_array<Field<Change>>({
    {"entityType", &Change::entityType},
    {"entityId", &Change::entityId},
    {"op", &Change::op},
    {"at", &Change::at},
    {"object", &Change::object},
    {"link", &Change::link},
    {"seq", &Change::seq},
})};

// Everything a journal record stores under one id.
inline constexpr RecordFields kEntityRecordFields{std::to_array<Field<EntityRecord>>({
    {"id", &EntityRecord::id},
    {"object", &EntityRecord::object, Presence::OptionalNotNull},
    {"link", &EntityRecord::link, Presence::OptionalNotNull},
    {"tombstone", &EntityRecord::tombstone, Presence::OptionalNotNull},
})};

// The table of a record, found by its type.
constexpr const auto& fieldsOf(const CanvasRect&) {
    return kCanvasRectFields;
}
constexpr const auto& fieldsOf(const WorkspaceAnchor&) {
    return kAnchorFields;
}
constexpr const auto& fieldsOf(const WorkspaceObject&) {
    return kObjectFields;
}
constexpr const auto& fieldsOf(const WorkspaceLink&) {
    return kLinkFields;
}
constexpr const auto& fieldsOf(const Change&) {
    return kChangeFields;
}
constexpr const auto& fieldsOf(const EntityRecord&) {
    return kEntityRecordFields;
}

// How each enumeration is read from its text, and its name in a decoding failure; written as
// rawValue().
template <typename E> struct EnumCoding {
    std::optional<E> (*parse)(QStringView);
    const char* name;
};
inline constexpr EnumCoding<WorkspaceObjectKind> enumCoding(WorkspaceObjectKind) {
    return {&parseWorkspaceObjectKind, "workspace object kind"};
}
inline constexpr EnumCoding<CoordSpace> enumCoding(CoordSpace) {
    return {&parseCoordSpace, "coordinate space"};
}
inline constexpr EnumCoding<WorkspaceLinkKind> enumCoding(WorkspaceLinkKind) {
    return {&parseWorkspaceLinkKind, "link kind"};
}
inline constexpr EnumCoding<SyncEntityType> enumCoding(SyncEntityType) {
    return {&parseSyncEntityType, "sync entity type"};
}
inline constexpr EnumCoding<ChangeOp> enumCoding(ChangeOp) {
    return {&parseChangeOp, "change operation"};
}
