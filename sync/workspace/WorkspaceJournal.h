#pragma once

#include "core/Result.h"
#include "sync/workspace/PersistenceFailure.h"
#include "sync/workspace/SnapshotDelta.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>

// The journal file format: the line "tavrin-workspace-journal 1", then one line per record: the
// CRC-32 of the record's JSON as 8 lower-case hex digits, a space, the JSON (compact, so it holds
// no line break) and a line feed. The JSON has the members "entities" (objects with "id" and,
// when present, "object", "link" and "tombstone"), "outbox" (objects with "entityId" and, when
// the entity has a pending change, "change": the change, or the text "upsert" for the upsert of the
// object or link this record gives the entity) and, when it changed, "cursor"; records and dates
// are coded as in the snapshot file (WorkspaceJson.h, seconds since 2001).
namespace WorkspaceJournal {

inline constexpr char kHeader[] = "tavrin-workspace-journal 1\n";

// One record line. Fails when the delta holds a non-finite number or an invalid date.
Result<QByteArray, PersistenceFailure> encodeRecord(const SnapshotDelta& delta);
// The same line in pieces, to be written one after the other: a record of tens of megabytes is
// never joined into one more buffer.
Result<QList<QByteArray>, PersistenceFailure> encodeRecordPieces(const SnapshotDelta& delta);

// About how many bytes the record's line takes, never far below.
qsizetype sizeHint(const SnapshotDelta& delta);
// The field that begins a record line: the checksum of its JSON as 8 lower-case hex digits, and a
// space.
QByteArray checksumField(quint32 crc);
// Holds the checksum field's place while the JSON after it is written: it never reads as a
// checksum, so a line cut short before its checksum is in place is never a record.
inline constexpr char kPendingChecksumField[] = "-------- ";
// Hands the record's JSON (its line without the checksum field and the line feed) to `out` in
// order, in pieces of about a megabyte: the lists are encoded in rounds of slices on the pool while
// the round before goes out on a thread of its own, into buffers used again. For a record of tens
// of megabytes (an import, a large pull), which then never stands whole in memory. Gives the
// JSON's checksum. Fails once `out` returns false (it gets nothing more), and when the delta holds
// a non-finite number or an invalid date: then part of the JSON may have gone out already.
Result<quint32, PersistenceFailure> streamRecordJson(const SnapshotDelta& delta,
                                                     const std::function<bool(QByteArrayView)>& out);

// A record's JSON read through QJsonDocument: what read() falls back on for a record that
// WorkspaceJsonReader declines. Nothing when it does not decode as a delta.
std::optional<SnapshotDelta> decodeRecordJson(const QByteArray& json);

// What a journal file holds: every record before the first bad one (a wrong checksum, JSON that
// does not decode as a delta), and how the file ends.
struct Reading {
    enum class End {
        Clean,    // every record read (a whole last record whose line feed is missing or damaged
                  // included)
        TornTail, // the last line has no line feed and is not a whole record: a write cut short by
                  // a kill or a failure, which loses at most that write
        Damaged,  // a bad line that ends in a line feed, or no journal header: harm from outside,
                  // since a write cut short never ends in one
    };
    QList<SnapshotDelta> records{};
    End end = End::Clean;
};
Reading read(const QByteArray& bytes);
// The same, each record handed to `take` as soon as it is read instead of listed: a record applied
// at once frees the values it replaces for the next one to be read into. Gives how the file ends.
Reading::End read(const QByteArray& bytes, const std::function<void(SnapshotDelta&&)>& take);

} // namespace WorkspaceJournal
