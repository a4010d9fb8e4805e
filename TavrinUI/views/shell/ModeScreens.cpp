#include "ModeScreens.h"

#include "ReaderShell.h"
#include "acts/ActsHost.h"
#include "library/ReaderModel.h"
#include "research/ResearchController.h"
#include "research/ResearchHost.h"
#include "shell/ReaderShellState.h"

namespace {

bool sameTitle(const QString& a, const QString& b) {
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
}

std::optional<QUuid> documentTitled(const ReaderModel& model, const QUuid& projectId, const QString& title) {
    if (const auto project = model.project(projectId))
        for (const LibraryDocument& document : project->documents)
            if (sameTitle(document.title, title))
                return document.id;
    return std::nullopt;
}

// The project's document that holds a section saved under `title`: in the list as it stands, else in
// the list the backend gives now (another computer may have saved it, or a save a moment ago may not
// have been listed yet).
QCoro::Task<std::optional<QUuid>> findSavedSection(QPointer<ReaderModel> model, QUuid projectId,
                                                   QString title) {
    if (!model)
        co_return std::nullopt;
    if (const auto found = documentTitled(*model, projectId, title))
        co_return found;
    co_await model->reloadRemoteDocuments(projectId);
    if (!model)
        co_return std::nullopt;
    co_return documentTitled(*model, projectId, title);
}

} // namespace

ModeScreens* ModeScreens::install(ReaderShell& shell) {
    return new ModeScreens(shell);
}

ModeScreens::ModeScreens(ReaderShell& shell) : QObject(&shell), m_shell(&shell), m_state(shell.state()) {
    QPointer<ReaderShellState> state = m_state;
    shell.setResearchScreenFactory([this, state]() -> QWidget* {
        m_basis = basisNow();
        ReaderModel* model = state ? state->model() : nullptr;
        std::optional<ResearchHost::Project> project;
        if (const auto found = model ? model->project(state->selectedProject()) : std::nullopt)
            project = ResearchHost::Project{found->id, found->title};
        auto onDone = [state] {
            if (state)
                state->setResearchMode(false);
        };
        auto* host = new ResearchHost(model ? model->backendContext() : std::nullopt, project, onDone,
                                      nullptr, model ? &model->network() : nullptr);
        // A saved judgment refreshes its project's documents, also after the screen has gone: the
        // connection lives as long as the controller and the window state.
        if (const auto controller = host->controller(); controller && state)
            connect(controller.get(), &ResearchController::saved, state.data(),
                    &ReaderShellState::refreshProjectDocuments);
        return host;
    });
    shell.setActsScreenFactory([this, state]() -> QWidget* {
        m_basis = basisNow();
        ReaderModel* model = state ? state->model() : nullptr;
        ActsScreenOptions options;
        options.saveTargetProject = state ? state->selectedProject() : std::nullopt;
        const std::optional<QUuid> target = options.saveTargetProject;
        // The section went into the save target, whatever is selected by the time the save ends.
        options.onDidSave = [state, target] {
            if (state && target)
                state->refreshProjectDocuments(*target);
        };
        if (target) {
            options.findSaved = [model = QPointer<ReaderModel>(model), project = *target](QString title) {
                return findSavedSection(model, project, std::move(title));
            };
            // Opened in the reading pane behind the statute screen, which stays with its toast.
            options.openSaved = [state, project = *target](QUuid document) {
                if (!state)
                    return;
                state->setSelectedProject(project);
                state->setSelectedDocument(document);
            };
        }
        options.showSaveAction = true;
        options.onDone = [state] {
            if (state)
                state->setActsMode(false);
        };
        return new ActsHost(model ? model->backendContext() : std::nullopt, std::move(options));
    });
    if (ReaderModel* model = m_state ? m_state->model() : nullptr)
        for (auto signal : {&ReaderModel::apiBaseURLChanged, &ReaderModel::tokenProviderChanged,
                            &ReaderModel::projectsChanged})
            connect(model, signal, this, &ModeScreens::review);
}

ModeScreens::Basis ModeScreens::basisNow() const {
    ReaderModel* model = m_state ? m_state->model() : nullptr;
    if (!model)
        return {};
    return {.backend = model->backendContext().has_value(),
            .project = model->project(m_state->selectedProject()).has_value()};
}

void ModeScreens::review() {
    if (!m_shell || m_shell->mode() == ReaderShell::Mode::Library)
        return;
    Basis now = basisNow();
    // The statute screen needs no project: only the backend decides what it shows.
    if (m_shell->mode() == ReaderShell::Mode::Acts)
        now.project = m_basis.project;
    if (now != m_basis)
        m_shell->rebuildModeScreen();
}
