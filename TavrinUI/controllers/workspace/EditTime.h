#pragma once

#include "WorkspaceObject.h"

#include <QDateTime>
#include <optional>

// The time an edit stamps on an object. Servers see times in whole seconds and refuse a change
// that is not strictly newer than what they hold, so an edit in the same whole second as the
// object's previous time, or before it (a clock set back), takes the previous time plus one second.
QDateTime editTime(const QDateTime& previous, const QDateTime& now);

// Stamps an edit: updatedAt from editTime(), version + 1 (held at the largest value there).
void stampEdit(WorkspaceObject& object, const QDateTime& now);

// The time of a deletion: now, but never before the entity's own time, so that a server does not
// refuse the deletion of an entity that an edit stamped ahead of the clock.
QDateTime deletionTime(const std::optional<QDateTime>& entityTime, const QDateTime& now);
