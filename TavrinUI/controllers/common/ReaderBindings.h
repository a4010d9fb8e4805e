#pragma once

#include "sync/workspace/WorkspaceAnchor.h"

#include <QObject>
#include <QUuid>
#include <optional>

// What the window shell keeps for the reading pane across documents: whether the notes panel and
// the brief are shown, and a comment or cross-reference waiting for its passage. The shell owns
// one and hands it to every pane it builds; each value has a change signal.
class ReaderBindings : public QObject {
    Q_OBJECT

public:
    explicit ReaderBindings(QObject* parent = nullptr) : QObject(parent) {}

    bool showNotes() const { return m_showNotes; }
    bool showBrief() const { return m_showBrief; }
    const std::optional<QUuid>& linkingCommentId() const { return m_linkingCommentId; }
    const std::optional<WorkspaceAnchor>& pendingLinkAnchor() const { return m_pendingLinkAnchor; }
    // "Link here" mode: a comment or a cross-reference waits for a passage.
    bool linkHereActive() const { return m_linkingCommentId || m_pendingLinkAnchor; }

    void setShowNotes(bool show);
    void setShowBrief(bool show);
    void setLinkingCommentId(std::optional<QUuid> id);
    void setPendingLinkAnchor(std::optional<WorkspaceAnchor> anchor);

Q_SIGNALS:
    void showNotesChanged();
    void showBriefChanged();
    void linkingCommentIdChanged();
    void pendingLinkAnchorChanged();

private:
    bool m_showNotes = false;
    bool m_showBrief = false;
    std::optional<QUuid> m_linkingCommentId;
    std::optional<WorkspaceAnchor> m_pendingLinkAnchor;
};
