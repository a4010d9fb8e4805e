#include "BriefSession.h"

#include "workspace/WorkspaceController.h"

#include <QPointer>

BriefSession::BriefSession(std::shared_ptr<WorkspaceController> workspace, QObject* parent)
    : QObject(parent), m_workspace(std::move(workspace)) {}

QUuid BriefSession::projectId() const { return m_workspace->projectId(); }

void BriefSession::load() {
    if (m_loading || m_loaded)
        return;
    m_loading = true;
    [](QPointer<BriefSession> self, std::shared_ptr<WorkspaceController> workspace) -> QCoro::Task<> {
        co_await workspace->store()->hydrate();
        co_await workspace->refresh();
        if (!self)
            co_return;
        self->m_loading = false;
        self->m_loaded = true;
        self->m_initialRichText = workspace->briefRichText();
        Q_EMIT self->loaded();
    }(QPointer(this), m_workspace);
}

void BriefSession::save(QByteArray richText) {
    // Holds the workspace until its save is done.
    [](std::shared_ptr<WorkspaceController> workspace, QByteArray bytes) -> QCoro::Task<> {
        co_await workspace->saveBrief(std::move(bytes));
    }(m_workspace, std::move(richText));
}
