#pragma once

#include "sync/workspace/WorkspaceAnchor.h"

#include <QUuid>

// A request to show a place in a document. Every request gets a fresh token, so asking twice for
// the same anchor is two requests and the reading pane moves to the anchor again.
struct PendingNav {
    QUuid documentId;
    WorkspaceAnchor anchor;
    QUuid token;

    static PendingNav make(const QUuid& documentId, const WorkspaceAnchor& anchor) {
        return PendingNav{documentId, anchor, QUuid::createUuid()};
    }

    bool operator==(const PendingNav&) const = default;
};
