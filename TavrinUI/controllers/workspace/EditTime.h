#pragma once

#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <optional>

// The times edits stamp. Servers see times in whole seconds and refuse a change that is not
// strictly newer than what they hold, and every replica orders versions in whole seconds; so a
// stamp is a whole second, and an edit in the same whole second as the entity's previous version,
// or before it (a clock set back), takes that second plus one. The previous version is the latest
// one known: a deleted entity's tombstone counts, so a re-add is newer than the deletion.

// `now` as the wire carries it (whole seconds).
QDateTime stampTime(const QDateTime& now);

// The time of an edit or re-add of an entity whose latest known version is `previous`.
QDateTime editTime(const std::optional<QDateTime>& previous, const QDateTime& now);

// Stamps an edit: updatedAt from editTime(), version + 1 (held at the largest value there).
void stampEdit(WorkspaceObject& object, const QDateTime& now);

// The time of a deletion: now, but never before the entity's own time (a deletion in that second
// wins the tie), so that a server does not refuse the deletion of an entity that an edit stamped
// ahead of the clock.
QDateTime deletionTime(const std::optional<QDateTime>& entityTime, const QDateTime& now);
