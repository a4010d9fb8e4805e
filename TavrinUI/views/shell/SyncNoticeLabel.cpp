/*
 * Shows the WorkspaceSyncNotice text for the selected project. The notice is pointed at the new
 * project on each selection change, and the label shows or hides itself on every textChanged.
 */
#include "SyncNoticeLabel.h"

#include "design/DesignFont.h"
#include "shell/ReaderShellState.h"
#include "shell/WorkspaceSyncNotice.h"

SyncNoticeLabel::SyncNoticeLabel(ReaderShellState* state, QWidget* parent)
    : ToneLabel(QString(), ToneLabel::Tone::Secondary, parent),
      m_notice(new WorkspaceSyncNotice(state ? state->model() : nullptr, this)) {
    setTextFormat(Qt::PlainText);
    setFont(textStyleFont(TextStyle::Footnote));
    setContentsMargins(16, 4, 16, 0);
    setWordWrap(true);
    setAccessibleName(QStringLiteral("Sync status"));
    connect(m_notice, &WorkspaceSyncNotice::textChanged, this, &SyncNoticeLabel::showNotice);
    if (state) {
        // The project is set before the first showNotice, so the first text already belongs to the
        // current selection.
        m_notice->setProject(state->selectedProject());
        connect(state, &ReaderShellState::selectedProjectChanged, this,
                [this, state] { m_notice->setProject(state->selectedProject()); });
    }
    showNotice();
}

void SyncNoticeLabel::showNotice() {
    const auto& text = m_notice->text();
    // Only an absent text hides the label; an empty string keeps it visible.
    setText(text.value_or(QString()));
    setVisible(text.has_value());
}
