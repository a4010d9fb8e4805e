#pragma once

#include "workspace/WorkspaceController.h"

#include <QUuid>
#include <functional>

// The edits the edit benchmarks time, each one call of the controller: the i-th edit of a card.
namespace CardEdits {

using Edit = std::function<QCoro::Task<>(WorkspaceController&, const WorkspaceObject& card, int i)>;

inline QCoro::Task<> updateNoteText(WorkspaceController& c, const WorkspaceObject& card, int i) {
    return c.updateNoteText(card.id, QStringLiteral("edited %1").arg(i));
}

inline QCoro::Task<> moveNote(WorkspaceController& c, const WorkspaceObject& card, int i) {
    return c.moveNote(card.id, CanvasRect{double(20 + i), 40, 240, 120});
}

inline QCoro::Task<> deleteCard(WorkspaceController& c, const WorkspaceObject& card, int) {
    return c.deleteCard(card.id);
}

// A highlight on page i % 300 of the document.
inline QCoro::Task<> addDocumentHighlight(WorkspaceController& c, QUuid documentId, int i) {
    const ReaderAnnotation highlight{.id = QUuid::createUuid(),
                                     .pageIndex = i % 300,
                                     .quads = {Quad{72, 700, 492, 712}},
                                     .colorHex = QStringLiteral("#FFD60A"),
                                     .quote = QStringLiteral("a new passage")};
    return c.addDocumentHighlight(highlight, documentId);
}

} // namespace CardEdits
