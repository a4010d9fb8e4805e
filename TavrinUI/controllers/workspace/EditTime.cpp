#include "EditTime.h"

#include <limits>

namespace {

qint64 wholeSeconds(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

QDateTime editTime(const QDateTime& previous, const QDateTime& now) {
    if (previous.isValid() && wholeSeconds(now) <= wholeSeconds(previous))
        return previous.addSecs(1);
    return now;
}

void stampEdit(WorkspaceObject& object, const QDateTime& now) {
    object.updatedAt = editTime(object.updatedAt, now);
    if (object.version < std::numeric_limits<qint64>::max())
        ++object.version;
}

QDateTime deletionTime(const std::optional<QDateTime>& entityTime, const QDateTime& now) {
    if (entityTime && entityTime->isValid() && *entityTime > now)
        return *entityTime;
    return now;
}
