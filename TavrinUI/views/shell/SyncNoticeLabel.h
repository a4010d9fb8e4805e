#pragma once

#include "widgets/ToneLabel.h"

class ReaderShellState;
class WorkspaceSyncNotice;

// The quiet line above the account row that says when the open project's edits are not on the
// backend; hidden while there is nothing to say. Plain text.
class SyncNoticeLabel : public ToneLabel {
    Q_OBJECT

public:
    explicit SyncNoticeLabel(ReaderShellState* state, QWidget* parent = nullptr);

    WorkspaceSyncNotice* notice() const { return m_notice; }

private:
    void showNotice();

    WorkspaceSyncNotice* m_notice;
};
