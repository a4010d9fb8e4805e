/*
 * Stamps edit and deletion times in whole wire seconds. An edit moves one second past the entity's
 * previous version when the clock has not passed it. A deletion is pulled up to the entity's own
 * time when that time is ahead.
 */
#include "EditTime.h"

#include "sync/workspace/WireTime.h"

#include <limits>

QDateTime stampTime(const QDateTime& now) {
    return WireTime::truncated(now);
}

QDateTime editTime(const std::optional<QDateTime>& previous, const QDateTime& now) {
    const QDateTime stamp = stampTime(now);
    // For example, previous 10:00:05 and now 10:00:05.700 truncate to the same second, so the edit
    // takes 10:00:06.
    if (previous && previous->isValid() && WireTime::seconds(stamp) <= WireTime::seconds(*previous))
        return WireTime::truncated(*previous).addSecs(1);
    return stamp;
}

void stampEdit(WorkspaceObject& object, const QDateTime& now) {
    object.updatedAt = editTime(object.updatedAt, now);
    if (object.version < std::numeric_limits<qint64>::max())
        ++object.version;
}

QDateTime deletionTime(const std::optional<QDateTime>& entityTime, const QDateTime& now) {
    const QDateTime stamp = stampTime(now);
    if (entityTime && entityTime->isValid() && WireTime::seconds(*entityTime) > WireTime::seconds(stamp))
        return WireTime::truncated(*entityTime);
    return stamp;
}
