#pragma once

#include "sync/workspace/JsonBytesWriter.h"
#include "sync/workspace/SnapshotDelta.h"

#include <QByteArray>

// Writes journal records as compact JSON text straight into bytes, in the form WorkspaceJson
// reads (dates as seconds since 2001). Several times faster than building QJsonObjects, which
// matters when one save holds a pull or an import of tens of thousands of records.
class JournalJsonWriter : public JsonBytesWriter {
public:
    explicit JournalJsonWriter(QByteArray& out) : JsonBytesWriter(out) {}

    void write(const EntityRecord& record);
    // `entity`: the same id's record in the same delta, if any.
    void write(const OutboxRecord& record, const EntityRecord* entity);
    // About how many bytes write() gives for the record, never far below: room reserved up front
    // spares a long record's buffer from growing again and again.
    static qsizetype sizeHint(const EntityRecord& record);
    static qsizetype sizeHint(const OutboxRecord& record);
    static qsizetype sizeHint(const WorkspaceObject& object);
    static qsizetype sizeHint(const WorkspaceLink& link);

private:
    void write(const WorkspaceObject& object);
    void write(const WorkspaceLink& link);
    void write(const Change& change);
    void write(const WorkspaceAnchor& anchor);
    void key(const char* name); // ,"name":
};
