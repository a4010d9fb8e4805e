#pragma once

#include "AsyncTest.h"
#include "LeftWork.h"
#include "core/Clock.h"
#include "workspace/WorkspaceController.h"

#include <gtest/gtest.h>
#include <memory>

// A project's workspace on a manual clock, kept in memory, with helpers to read what it stored.
struct CommentWorkspace {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid projectId = QUuid::createUuid();
    const QUuid documentId = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        projectId, projectId, QString(), nullptr, WorkspaceController::ProvisionSpace{}, clock);

    CommentWorkspace() { await(workspace->load()); }

    static WorkspaceAnchor passage(QUuid documentId, qint64 page, QRectF rect, QString quote) {
        return WorkspaceAnchor{.documentId = documentId,
                               .pageIndex = page,
                               .quads = {WorkspaceAnchor::quad(rect)},
                               .quoteExact = std::move(quote)};
    }

    WorkspaceObject addComment(QString text = {}, QList<WorkspaceAnchor> anchors = {}) {
        if (anchors.isEmpty())
            anchors = {
                passage(documentId, 0, {72, 600, 200, 14}, QStringLiteral("the notice under Section 41A"))};
        return await(
            workspace->addComment(std::move(text), std::move(anchors), CanvasRect{28, 96, 240, 130}));
    }

    // Every edit started before this one has reached the store when it returns: a text's save works
    // on the pool before it lands; edits land in the order they were started, and an edit of an
    // unknown object changes nothing.
    void settle() {
        leftwork::runOutPool();
        await(workspace->moveNote(QUuid::createUuid(), CanvasRect{}));
    }

    std::optional<WorkspaceObject> stored(QUuid id) const { return workspace->store()->object(id); }
};
