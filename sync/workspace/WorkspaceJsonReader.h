#pragma once

#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QByteArrayView>
#include <optional>

// Reads the snapshot file's JSON and a journal record's JSON straight from their bytes into the
// workspace's value types, without building a QJsonDocument first: at tens of thousands of objects
// that document costs more than everything else a load does.
//
// It gives exactly what the general path (QJsonDocument, then decodeWorkspaceSnapshot or the
// journal's own decoding) gives for the texts it takes, and takes a text only when that path takes
// it too. It declines (nothing) more than that path refuses: anything JsonPullReader does not take,
// a key given twice, an escaped key, UUID or enumeration text. Callers hand a declined text to the
// general path, which then decides, and says why when it refuses.
namespace WorkspaceJsonReader {

// The snapshot file (WorkspaceJson.h's toJson(WorkspaceSnapshot) form, dates as seconds since
// 2001).
std::optional<WorkspaceSnapshot> snapshot(QByteArrayView json);
// The same file straight into the form a store holds (WorkspaceContent::from of the snapshot);
// declines exactly what snapshot() declines.
std::optional<WorkspaceContent> content(QByteArrayView json);
// One journal record's JSON (WorkspaceJournal.h).
std::optional<SnapshotDelta> delta(QByteArrayView json);

} // namespace WorkspaceJsonReader
