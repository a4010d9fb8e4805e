#pragma once

#include "sync/workspace/WorkspaceAnchor.h"

#include <QUuid>
#include <functional>
#include <optional>

// What the reading pane may ask of the window shell. An absent action does nothing.
struct ReaderRequests {
    std::function<void()> refreshDocuments;
    std::function<void()> research;
    std::function<void()> acts;
    std::function<void(QUuid documentId, WorkspaceAnchor anchor)> openDocument;
    std::function<void(QUuid documentId)> switchDocument;
    std::function<void(QUuid documentId, std::optional<WorkspaceAnchor> anchor)> openBeside;
    std::function<void()> closeSecondary;
    std::function<void()> swapPanes;
};
