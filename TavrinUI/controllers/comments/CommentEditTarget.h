#pragma once

#include "sync/workspace/WorkspaceObject.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

// What the comment editor opens on: the comment card and the values it had when the editor was
// asked for. Later saves change the workspace, never the target.
struct CommentEditTarget {
    QUuid id;
    QString quote;                        // the first anchor's quote; empty when absent
    QString initialText;                  // empty when the card has none
    std::optional<QByteArray> initialInk; // the drawing, page ink JSON

    bool operator==(const CommentEditTarget&) const = default;

    static CommentEditTarget forCard(const WorkspaceObject& card);
    // A drawing and no text opens the editor drawing; anything else opens it typing.
    bool opensInDraw() const { return initialText.isEmpty() && initialInk.has_value(); }
};
