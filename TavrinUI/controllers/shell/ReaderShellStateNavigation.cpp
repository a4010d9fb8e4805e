#include "ReaderShellState.h"

// The window operations behind the reading pane's requests.

void ReaderShellState::openDocument(const QUuid& documentId, const WorkspaceAnchor& anchor) {
    // The request first, so that the pane the new selection builds already carries it.
    setPendingNav(PendingNav::make(documentId, anchor));
    setSelectedDocument(documentId);
}

void ReaderShellState::switchDocument(const QUuid& documentId) {
    setSelectedDocument(documentId);
}

void ReaderShellState::openBeside(const QUuid& documentId, const std::optional<WorkspaceAnchor>& anchor) {
    setSecondaryDocument(documentId);
    setSecondaryNav(anchor ? std::optional(PendingNav::make(documentId, *anchor)) : std::nullopt);
}

void ReaderShellState::closeSecondary() {
    setSecondaryDocument(std::nullopt);
    setSecondaryNav(std::nullopt);
}

void ReaderShellState::swapPanes() {
    if (!m_secondaryDocument)
        return;
    const std::optional<QUuid> beside = m_secondaryDocument;
    setSecondaryDocument(m_selectedDocument);
    setSecondaryNav(std::nullopt);
    setSelectedDocument(beside);
}
