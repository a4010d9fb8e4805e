#pragma once

#include "sync/workspace/JsonBytesWriter.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QByteArray>
#include <optional>
#include <string_view>
#include <type_traits>

// Writes the workspace's records as compact JSON straight into bytes, in the form WorkspaceJson reads
// (dates as seconds since 2001), walking each record's fields (RecordFields.h). Several times faster
// than building QJsonObjects and without the JSON tree in memory, which for tens of thousands of
// objects is most of a save's cost.
//
// The two files differ only in their framing:
//   JournalLine:  required members first, then optional ones, each in the record's order; numbers in
//                 their shortest form.
//   SnapshotFile: byte for byte what building the records' QJsonObjects and writing them with
//                 QJsonDocument (compact) gives: members sorted by key, as QJsonObject keeps them, and
//                 a whole number up to 2^53 as an integer; only U+FEFF in a text is written as an
//                 escape, which QJsonDocument's reader gives back (see JsonBytesWriter::string).
class WorkspaceJsonWriter : public JsonBytesWriter {
public:
    enum class Form { JournalLine, SnapshotFile };
    WorkspaceJsonWriter(QByteArray& out, Form form);

    void write(const EntityRecord& record);
    // `entity`: the same id's record in the same delta, if any.
    void write(const OutboxRecord& record, const EntityRecord* entity);

    // The snapshot file's JSON: its members in the file's order ("objects", "links", "tombstones",
    // "outbox", "cursor"). Nothing when the snapshot holds a non-finite number or an invalid date,
    // which JSON cannot hold.
    static std::optional<QByteArray> snapshot(const WorkspaceSnapshot& snapshot);

    // About how many bytes write() gives for the record, never far below: room reserved up front
    // spares a long record's buffer from growing again and again.
    static qsizetype sizeHint(const EntityRecord& record);
    static qsizetype sizeHint(const OutboxRecord& record);
    static qsizetype sizeHint(const WorkspaceObject& object);
    static qsizetype sizeHint(const WorkspaceLink& link);

private:
    template <typename Record> void record(const Record& record);
    template <typename T> void member(std::string_view key, const T& value);
    template <typename T> void member(std::string_view key, const std::optional<T>& value);

    void value(const QUuid& id) { uuid(id); }
    void value(const QString& text) { string(text); }
    void value(const QByteArray& data) { bytes(data); }
    void value(qint64 n) { integer(n); }
    void value(double n) { number(n); }
    void value(const QDateTime& time) { date(time); }
    void value(const QList<QList<double>>& list) { quads(list); }
    void value(const QList<WorkspaceAnchor>& anchors);
    void value(const CanvasRect& rect) { record(rect); }
    void value(const WorkspaceObject& object) { record(object); }
    void value(const WorkspaceLink& link) { record(link); }
    void value(const Change& change) { record(change); }
    template <typename E>
    requires std::is_enum_v<E>
    void value(E e) { string(rawValue(e)); }

    Form m_form;
};
