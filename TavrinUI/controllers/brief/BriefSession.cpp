#include "BriefSession.h"

#include "workspace/WorkspaceController.h"

#include <QPointer>

BriefSession::BriefSession(std::shared_ptr<WorkspaceController> workspace, QObject* parent)
    : QObject(parent), m_workspace(std::move(workspace)) {
    connect(m_workspace.get(), &WorkspaceController::bothVersionsKept, this,
            [this](const WorkspaceObject& o) {
                if (o.kind == WorkspaceObjectKind::brief)
                    Q_EMIT bothVersionsKept();
            });
}

QUuid BriefSession::projectId() const {
    return m_workspace->projectId();
}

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
        self->m_editorText = self->m_initialRichText;
        QObject::connect(workspace.get(), &WorkspaceController::briefChanged, self.data(),
                         [session = self.data()](const std::optional<WorkspaceObject>& brief) {
                             const std::optional<QByteArray> text = brief ? brief->richText : std::nullopt;
                             if (!text || text == session->m_editorText ||
                                 session->m_savesUnderWay.contains(*text))
                                 return;
                             // The editor still holds its text until it shows this one.
                             session->m_initialRichText = session->m_workspace->briefRichText();
                             Q_EMIT session->replaced();
                         });
        Q_EMIT self->loaded();
    }(QPointer(this), m_workspace);
}

void BriefSession::editorShows(const std::optional<QByteArray>& richText) {
    m_editorText = richText;
}

void BriefSession::save(QByteArray richText) {
    // The edit was made on the text the editor held; should a sync have merged another computer's
    // paragraphs into the brief meanwhile, the save merges the edit into them.
    std::optional<QByteArray> editedFrom = std::exchange(m_editorText, richText);
    m_savesUnderWay.append(richText);
    // Holds the workspace until its save is done.
    [](QPointer<BriefSession> self, std::shared_ptr<WorkspaceController> workspace, QByteArray bytes,
       std::optional<QByteArray> from) -> QCoro::Task<> {
        co_await workspace->saveBrief(bytes, std::move(from));
        if (self)
            self->m_savesUnderWay.removeOne(bytes);
    }(QPointer(this), m_workspace, std::move(richText), std::move(editedFrom));
}
