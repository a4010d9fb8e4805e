#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>
#include <optional>

// The strict JSON form of the workspace records and changes: one key per field of the record's table
// (RecordFields.h), named as the field; optional fields omitted when absent (never null); UUIDs as upper-case
// hyphenated text; bytes as standard Base64 text. The form of dates is the carrier's:
//   SecondsSince2001: a JSON number, seconds since 2001-01-01T00:00:00Z with the fraction, read
//                     back to the millisecond (the snapshot file);
//   Iso8601Seconds:   "yyyy-MM-ddTHH:mm:ssZ", whole seconds, the fraction dropped when writing
//                     and refused when reading (the sync endpoint).
//
// Decoding is strict: the value must be an object; every required key must hold a value of its
// type (a null fails); an absent or null optional key leaves the field absent; an enumeration text
// that names no case fails; integers must be whole numbers within the 64-bit signed range; UUIDs
// exactly 8-4-4-4-12 hex digits in either case; unknown keys are passed over. A failing nested
// record or list element fails the whole value. The failure's description names the path of the
// offending value, e.g. "anchors[0].pageIndex: expected a whole number ...".
//
// Encoding never fails by itself: a value JSON cannot hold (a non-finite float, an invalid date)
// is written as a non-finite number, which QJsonDocument would turn into null. Writers must check
// findNonFiniteNumber() first and refuse to write when it finds one.
enum class DateCoding { SecondsSince2001, Iso8601Seconds };

QString uuidText(const QUuid& id);

QJsonValue toJson(const QDateTime& time, DateCoding dates);
QJsonObject toJson(const CanvasRect& rect, DateCoding dates = DateCoding::SecondsSince2001);
QJsonObject toJson(const WorkspaceAnchor& anchor, DateCoding dates);
QJsonObject toJson(const WorkspaceObject& object, DateCoding dates);
QJsonObject toJson(const WorkspaceLink& link, DateCoding dates);
QJsonObject toJson(const Change& change, DateCoding dates);
QJsonArray toJson(const QList<Change>& changes, DateCoding dates);
// The snapshot file's members ("objects", "links", "tombstones" as an object from UUID text to
// time, "outbox", "cursor"), dates as seconds since 2001.
QJsonObject toJson(const WorkspaceSnapshot& snapshot);

Result<QDateTime, DecodingFailure> decodeDate(const QJsonValue& value, DateCoding dates);
Result<QUuid, DecodingFailure> decodeUuid(const QJsonValue& value);
// A whole JSON number within the 64-bit signed range (1 and 1.0 alike; text is refused).
Result<qint64, DecodingFailure> decodeInt64(const QJsonValue& value);
Result<CanvasRect, DecodingFailure> decodeCanvasRect(const QJsonValue& value);
Result<WorkspaceAnchor, DecodingFailure> decodeWorkspaceAnchor(const QJsonValue& value, DateCoding dates);
Result<WorkspaceObject, DecodingFailure> decodeWorkspaceObject(const QJsonValue& value, DateCoding dates);
Result<WorkspaceLink, DecodingFailure> decodeWorkspaceLink(const QJsonValue& value, DateCoding dates);
Result<Change, DecodingFailure> decodeChange(const QJsonValue& value, DateCoding dates);
// A JSON array of changes; any failing element fails the list.
Result<QList<Change>, DecodingFailure> decodeChanges(const QJsonValue& value, DateCoding dates);
// What a journal record stores under one id (WorkspaceJournal.h), dates as seconds since 2001: a member
// that is there must hold its value (null is refused).
Result<EntityRecord, DecodingFailure> decodeEntityRecord(const QJsonValue& value);
// All five members are required; other members are passed over.
Result<WorkspaceSnapshot, DecodingFailure> decodeWorkspaceSnapshot(const QJsonValue& value);

// The path of the first non-finite number in `value` ("" for the value itself), or nothing.
std::optional<QString> findNonFiniteNumber(const QJsonValue& value);
