#pragma once

#include "sync/workspace/JsonBytesWriter.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QByteArray>
#include <optional>

// Writes the snapshot file's JSON straight into bytes: byte for byte what building the snapshot's
// QJsonObjects and writing them with QJsonDocument (compact) gives, members in the file's order at
// the top and sorted by key inside records, as QJsonObject keeps them; only U+FEFF in a text is
// written as an escape, which QJsonDocument's reader gives back (see JsonBytesWriter::string). Many times
// faster and without the JSON tree in memory, which for tens of thousands of objects is most of a save's
// cost.
class SnapshotJsonWriter : public JsonBytesWriter {
public:
    // Nothing when the snapshot holds a non-finite number or an invalid date, which JSON cannot hold.
    static std::optional<QByteArray> write(const WorkspaceSnapshot& snapshot);

private:
    explicit SnapshotJsonWriter(QByteArray& out) : JsonBytesWriter(out, Numbers::AsQJsonValue) {}

    void write(const WorkspaceObject& object);
    void write(const WorkspaceLink& link);
    void write(const Change& change);
    void write(const WorkspaceAnchor& anchor);
    void tombstones(const QHash<QUuid, QDateTime>& tombstones);
    void key(const char* name); // "name": after a comma unless it opens the record
};
