#include "ReaderPaneFactory.h"

#include "ReaderDetail.h"
#include "SecondaryDocPane.h"
#include "comments/ReaderComments.h"
#include "common/PendingNav.h"
#include "common/ReaderBindings.h"
#include "library/ReaderModel.h"
#include "notes/NotesCanvasView.h"
#include "shell/ReaderShellState.h"

#include <QPointer>

namespace ReaderPaneFactory {

namespace {

// The window's requests as one pane of `document` sees them: the main request only when it names
// this document, the beside document only when it belongs to the project, its request unfiltered.
struct PaneNavigation {
    std::optional<WorkspaceAnchor> pendingAnchor;
    std::optional<QUuid> pendingNavToken;
    std::optional<LibraryDocument> secondaryDoc;
    std::optional<PendingNav> secondaryPendingNav;
};

PaneNavigation navigationFor(const ReaderShellState& state, const QUuid& projectId, const QUuid& documentId) {
    PaneNavigation navigation;
    if (const auto& nav = state.pendingNav(); nav && nav->documentId == documentId) {
        navigation.pendingAnchor = nav->anchor;
        navigation.pendingNavToken = nav->token;
    }
    if (ReaderModel* library = state.model())
        navigation.secondaryDoc = library->document(projectId, state.secondaryDocument());
    navigation.secondaryPendingNav = state.secondaryNav();
    return navigation;
}

// The beside view follows the pane's inputs: made for each new beside document (a fresh store and
// load), handed each later request for it, and dropped when there is none.
void showBeside(ReaderDetail& pane, const QPointer<ReaderShellState>& state, ReaderModel& library,
                const std::shared_ptr<Settings>& settings) {
    const ReaderDetailModel::Inputs& inputs = pane.model().inputs();
    auto* beside = qobject_cast<SecondaryDocPane*>(pane.secondaryPane());
    if (!inputs.secondaryDoc) {
        if (beside)
            pane.setSecondaryPane(nullptr);
        return;
    }
    if (beside && beside->model().document().id == inputs.secondaryDoc->id) {
        beside->model().setPendingNav(inputs.secondaryPendingNav);
        return;
    }
    ReaderDetailModel::Environment environment = ReaderDetailModel::Environment::forLibrary(library);
    environment.settings = settings;
    auto model = std::make_unique<SecondaryDocModel>(
        *inputs.secondaryDoc, inputs.workspace, inputs.secondaryPendingNav,
        inputs.secondaryDoc->id == inputs.document.id, std::move(environment));
    beside = new SecondaryDocPane(std::move(model), &library.network(), library.clock());
    QObject::connect(beside, &SecondaryDocPane::swapRequested, state.data(), &ReaderShellState::swapPanes);
    QObject::connect(beside, &SecondaryDocPane::closeRequested, state.data(),
                     &ReaderShellState::closeSecondary);
    pane.setSecondaryPane(beside);
}

// A card action of the notes panel, done by the comments of the document the pane shows when it
// comes: the pane keeps its panel when it is given another document of the project.
template <typename Signal, typename... Args>
void toShownComments(NotesPanelModel& notes, Signal request, ReaderDetail& pane,
                     void (ReaderComments::*action)(Args...)) {
    QObject::connect(&notes, request, &pane,
                     [pane = &pane, action](Args... args) { (pane->comments().*action)(args...); });
}

} // namespace

QWidget* notesPanelFor(ReaderDetail& pane, std::shared_ptr<Clock> clock) {
    auto* panel = new NotesCanvasView(pane.model().inputs().workspace, std::move(clock));
    NotesPanelModel& notes = panel->model();
    using Notes = NotesPanelModel;
    using Comments = ReaderComments;
    toShownComments(notes, &Notes::navigateRequested, pane, &Comments::navigateToAnchor);
    toShownComments(notes, &Notes::editRequested, pane, &Comments::editComment);
    toShownComments(notes, &Notes::startLinkingRequested, pane, &Comments::startCommentLinking);
    toShownComments(notes, &Notes::linkWholeDocumentRequested, pane, &Comments::linkCardToWholeDocument);
    toShownComments(notes, &Notes::chooseTextRequested, pane, &Comments::linkCardChooseText);
    toShownComments(notes, &Notes::labelSourceRequested, pane, &Comments::editSourceLabel);
    toShownComments(notes, &Notes::revealRequested, pane, &Comments::revealCard);
    return panel;
}

ReadingPanePlace::Factory make(ReaderShellState& shell, std::shared_ptr<Settings> settings) {
    ReaderBindings* bindings = shell.bindings();
    QPointer<ReaderShellState> state(&shell);
    return [state, bindings, settings](const LibraryProject& project, const LibraryDocument& document,
                                       QWidget* shown) -> QWidget* {
        ReaderModel* library = state ? state->model() : nullptr;
        if (!library)
            return nullptr;
        ReaderDetailModel::Inputs inputs{.document = document,
                                         .documents = project.documents,
                                         .workspace = library->workspace(project.id),
                                         .askContext = library->backendContext(),
                                         .caseCNR = project.cnr,
                                         .caseTitle = project.title};
        PaneNavigation navigation = navigationFor(*state, project.id, document.id);
        inputs.pendingAnchor = navigation.pendingAnchor;
        inputs.pendingNavToken = navigation.pendingNavToken;
        inputs.secondaryDoc = navigation.secondaryDoc;
        inputs.secondaryPendingNav = navigation.secondaryPendingNav;
        ReaderDetailModel::Environment environment = ReaderDetailModel::Environment::forLibrary(*library);
        environment.settings = settings;
        environment.askControllers = state->askControllers();
        auto* kept = qobject_cast<ReaderDetail*>(shown);
        // A pane of the same project (the same workspace, notes panel and document beside) takes
        // the new document: building a pane costs the window tens of milliseconds per click.
        const bool keep = kept && kept->model().inputs().workspace == inputs.workspace;
        auto model =
            std::make_unique<ReaderDetailModel>(std::move(inputs), *bindings, std::move(environment));
        if (keep) {
            kept->setModel(std::move(model));
            showBeside(*kept, state, *library, settings);
            return kept;
        }
        auto* pane = new ReaderDetail(std::move(model), &library->network(), library->clock());
        // The pane passes on the requests of whichever model it shows, and only that one's.
        ReaderShellState* window = state.data();
        QObject::connect(pane, &ReaderDetail::researchRequested, window,
                         [window] { window->setResearchMode(true); });
        QObject::connect(pane, &ReaderDetail::actsRequested, window, [window] { window->setActsMode(true); });
        QObject::connect(pane, &ReaderDetail::openDocumentRequested, window, &ReaderShellState::openDocument);
        QObject::connect(pane, &ReaderDetail::switchDocumentRequested, window,
                         &ReaderShellState::switchDocument);
        QObject::connect(pane, &ReaderDetail::openBesideRequested, window, &ReaderShellState::openBeside);
        // Later requests reach the pane that stays open: a new request for a passage of its
        // document is shown at once, the document beside follows the window.
        const QUuid projectId = project.id;
        QPointer<ReaderModel> weakLibrary(library);
        auto follow = [state, pane, projectId, weakLibrary, settings] {
            if (!state || !weakLibrary)
                return;
            PaneNavigation n = navigationFor(*state, projectId, pane->model().document().id);
            pane->model().navigateToPendingAnchor(std::move(n.pendingAnchor), n.pendingNavToken);
            pane->model().setSecondaryInputs(std::move(n.secondaryDoc), std::move(n.secondaryPendingNav));
            showBeside(*pane, state, *weakLibrary, settings);
        };
        showBeside(*pane, state, *library, settings);
        for (auto signal : {&ReaderShellState::pendingNavChanged, &ReaderShellState::secondaryDocumentChanged,
                            &ReaderShellState::secondaryNavChanged})
            QObject::connect(state.data(), signal, pane, follow);
        QObject::connect(library, &ReaderModel::projectsChanged, pane, follow);
        pane->setNotesPanel(notesPanelFor(*pane, library->clock()));
        return pane;
    };
}

} // namespace ReaderPaneFactory
