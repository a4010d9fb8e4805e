/*
 * Setters of the shell's reading-pane bindings; each passes its field, the new value and the
 * matching change signal to updateProperty, so storing and signalling are done the same way for
 * all four.
 */
#include "ReaderBindings.h"

#include "core/PropertyUpdate.h"

void ReaderBindings::setShowNotes(bool show) {
    updateProperty(this, m_showNotes, show, &ReaderBindings::showNotesChanged);
}

void ReaderBindings::setShowBrief(bool show) {
    updateProperty(this, m_showBrief, show, &ReaderBindings::showBriefChanged);
}

void ReaderBindings::setLinkingCommentId(std::optional<QUuid> id) {
    updateProperty(this, m_linkingCommentId, std::move(id), &ReaderBindings::linkingCommentIdChanged);
}

void ReaderBindings::setPendingLinkAnchor(std::optional<WorkspaceAnchor> anchor) {
    updateProperty(this, m_pendingLinkAnchor, std::move(anchor), &ReaderBindings::pendingLinkAnchorChanged);
}
