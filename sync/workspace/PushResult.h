#pragma once

#include <QSet>
#include <QUuid>

// A server's answer to a push. The sync engine reads neither field.
struct PushResult {
    qint64 nextCursor = 0;
    QSet<QUuid> acceptedEntityIds{};
};
