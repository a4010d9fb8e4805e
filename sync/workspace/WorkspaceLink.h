#pragma once

#include "sync/workspace/WorkspaceLinkKind.h"

#include <QDateTime>
#include <QUuid>
#include <optional>

// A typed edge from one workspace object to another, identified by `id`. The link does not own
// the objects it names. Dates and version follow the rules of WorkspaceObject.
struct WorkspaceLink {
    QUuid id{};
    QUuid projectId{};
    QUuid spaceId{};
    QUuid srcObjectId{};
    QUuid dstObjectId{};
    WorkspaceLinkKind kind = WorkspaceLinkKind::mindmap;
    QDateTime updatedAt{};
    std::optional<QDateTime> deletedAt{};
    qint64 version = 1;

    bool operator==(const WorkspaceLink&) const = default;
};

size_t qHash(const WorkspaceLink& link, size_t seed = 0) noexcept;
