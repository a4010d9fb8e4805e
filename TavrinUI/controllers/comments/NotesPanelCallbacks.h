#pragma once

#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QUuid>
#include <functional>

// What the notes panel calls when the user acts on a card; the reading pane fills it
// (ReaderComments::notesPanelCallbacks). Plain values: the panel keeps a copy and calls the members
// directly; each is always set.
struct NotesPanelCallbacks {
    std::function<void(const WorkspaceAnchor& anchor)> navigate;
    std::function<void(QUuid cardId)> startLinking;
    std::function<void(const WorkspaceObject& card)> editComment;
    std::function<void(QUuid cardId, QUuid documentId)> linkWholeDocument;
    std::function<void(QUuid cardId, QUuid documentId)> linkChooseText;
    std::function<void(QUuid cardId, qint64 anchorIndex)> labelSource;
    std::function<void(QUuid cardId)> revealCard;
};
