#include "ReaderPaneFactory.h"

#include "ReaderDetail.h"
#include "library/ReaderModel.h"
#include "comments/ReaderComments.h"
#include "notes/NotesCanvasView.h"
#include "reader/ReaderBindings.h"
#include "shell/PendingNav.h"
#include "shell/ReaderShellState.h"

#include <QPointer>

namespace ReaderPaneFactory {

ReaderBindings* bindingsOf(ReaderShellState& state) {
    if (auto* existing = state.findChild<ReaderBindings*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* bindings = new ReaderBindings(&state);
    auto pull = [bindings, s = &state] {
        bindings->setShowNotes(s->showNotes());
        bindings->setShowBrief(s->showBrief());
        bindings->setLinkingCommentId(s->linkingCommentId());
        bindings->setPendingLinkAnchor(s->pendingLinkAnchor());
    };
    pull();
    for (auto signal : {&ReaderShellState::showNotesChanged, &ReaderShellState::showBriefChanged,
                        &ReaderShellState::linkingCommentIdChanged, &ReaderShellState::pendingLinkAnchorChanged})
        QObject::connect(&state, signal, bindings, pull);
    // Each setter stores only a real change, so the two never echo each other.
    QObject::connect(bindings, &ReaderBindings::showNotesChanged, &state,
                     [bindings, s = &state] { s->setShowNotes(bindings->showNotes()); });
    QObject::connect(bindings, &ReaderBindings::showBriefChanged, &state,
                     [bindings, s = &state] { s->setShowBrief(bindings->showBrief()); });
    QObject::connect(bindings, &ReaderBindings::linkingCommentIdChanged, &state,
                     [bindings, s = &state] { s->setLinkingCommentId(bindings->linkingCommentId()); });
    QObject::connect(bindings, &ReaderBindings::pendingLinkAnchorChanged, &state,
                     [bindings, s = &state] { s->setPendingLinkAnchor(bindings->pendingLinkAnchor()); });
    return bindings;
}

namespace {

ReaderRequests requestsOf(ReaderShellState& shell, const QUuid& projectId) {
    QPointer<ReaderShellState> state(&shell);
    ReaderRequests requests;
    requests.refreshDocuments = [state, projectId] {
        if (state)
            state->refreshProjectDocuments(projectId);
    };
    requests.research = [state] {
        if (state)
            state->setResearchMode(true);
    };
    requests.acts = [state] {
        if (state)
            state->setActsMode(true);
    };
    requests.openDocument = [state](QUuid documentId, WorkspaceAnchor anchor) {
        if (!state)
            return;
        // The place first, so that the pane the selection builds is opened at it.
        state->setPendingNav(PendingNav::make(documentId, anchor));
        state->setSelectedDocument(documentId);
    };
    requests.switchDocument = [state](QUuid documentId) {
        if (state)
            state->setSelectedDocument(documentId);
    };
    requests.openBeside = [state](QUuid documentId, std::optional<WorkspaceAnchor> anchor) {
        if (!state)
            return;
        state->setSecondaryDocument(documentId);
        if (anchor)
            state->setSecondaryNav(PendingNav::make(documentId, *anchor));
    };
    requests.closeSecondary = [state] {
        if (!state)
            return;
        state->setSecondaryDocument(std::nullopt);
        state->setSecondaryNav(std::nullopt);
    };
    requests.swapPanes = [state] {
        if (!state || !state->secondaryDocument())
            return;
        const auto beside = state->secondaryDocument();
        const auto selected = state->selectedDocument();
        state->setSelectedDocument(beside);
        state->setSecondaryDocument(selected);
        state->setSecondaryNav(std::nullopt);
    };
    return requests;
}

} // namespace

QWidget* notesPanelFor(ReaderDetail& pane, std::shared_ptr<Clock> clock) {
    return new NotesCanvasView(pane.model().inputs().workspace, pane.comments().notesPanelCallbacks(),
                               std::move(clock));
}

ReadingPanePlace::Factory make(ReaderShellState& shell, std::shared_ptr<QSettings> settings) {
    ReaderBindings* bindings = bindingsOf(shell);
    QPointer<ReaderShellState> state(&shell);
    return [state, bindings, settings](const LibraryProject& project, const LibraryDocument& document) -> QWidget* {
        ReaderModel* library = state ? state->model() : nullptr;
        if (!library)
            return nullptr;
        ReaderDetailModel::Inputs inputs{.document = document,
                                         .documents = project.documents,
                                         .workspace = library->workspace(project.id),
                                         .askContext = library->backendContext(),
                                         .caseCNR = project.cnr,
                                         .caseTitle = project.title};
        if (const auto& nav = state->pendingNav(); nav && nav->documentId == document.id) {
            inputs.pendingAnchor = nav->anchor;
            inputs.pendingNavToken = nav->token;
        }
        for (const LibraryDocument& d : project.documents)
            if (state->secondaryDocument() == d.id)
                inputs.secondaryDoc = d;
        ReaderDetailModel::Environment environment = ReaderDetailModel::Environment::forLibrary(*library);
        environment.settings = settings;
        auto model = std::make_unique<ReaderDetailModel>(std::move(inputs), *bindings, requestsOf(*state, project.id),
                                                         std::move(environment));
        auto* pane = new ReaderDetail(std::move(model), &library->network(), library->clock());
        // A later request for a passage of this open document: shown at once.
        QObject::connect(state, &ReaderShellState::pendingNavChanged, pane, [pane, state, id = document.id] {
            const auto& nav = state->pendingNav();
            if (nav && nav->documentId == id)
                pane->model().navigateToPendingAnchor(nav->anchor, nav->token);
        });
        pane->setNotesPanel(notesPanelFor(*pane, library->clock()));
        return pane;
    };
}

} // namespace ReaderPaneFactory
