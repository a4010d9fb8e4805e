// "Save to project" for a section the project already holds, in the signed-in window against the
// stand-in over loopback: it says so and opens the document instead of filing a second copy.

#include "DemoWindowFixture.h"
#include "StatuteFixtures.h"
#include "acts/ActsController.h"
#include "acts/ActsHost.h"
#include "acts/ActsSearchView.h"
#include "documents/DocumentsColumn.h"
#include "shell/ModeScreens.h"
#include "sync/api/ActsClient.h"

#include <QNetworkAccessManager>

namespace {

class ActsSaveTwice : public DemoWindowFixture {
protected:
    // The window in statute mode with the Penal Code open at s. 302, saving into the demo matter.
    ActsSearchView& openPenalCode() {
        signInAsDemo();
        projectId = openDemoMatter();
        EXPECT_FALSE(projectId.isNull());
        ModeScreens::install(*harness->shell);
        harness->state->setActsMode(true);
        auto* host = qobject_cast<ActsHost*>(harness->shell->modeScreen());
        EXPECT_TRUE(host && host->screen());
        ActsSearchView& view = *host->screen();
        await(view.controller().open(penalCode302()));
        EXPECT_TRUE(view.controller().shownSection().has_value());
        return view;
    }

    static ActHit penalCode302() {
        ActHit hit;
        hit.actid = standin::StatuteIds::kPenalCode;
        hit.actTitle = QStringLiteral("Indian Penal Code");
        hit.sectionNo = QStringLiteral("302");
        return hit;
    }

    // Presses "Save to project" and waits for its toast.
    static QString save(ActsSearchView& view) {
        ActsScreenState& state = view.state();
        state.saveToProject();
        EXPECT_TRUE(waitUntil([&] { return !state.saving(); }));
        return state.copied().value_or(QString());
    }

    qsizetype saves() const {
        qsizetype count = 0;
        for (const auto& request : requests())
            count += request.path == QStringLiteral("/api/reader/save-act-section");
        return count;
    }

    QList<LibraryDocument> titled(const QString& title) const {
        QList<LibraryDocument> found;
        const std::optional<LibraryProject> project = harness->model->project(projectId);
        for (const LibraryDocument& document : project ? project->documents : QList<LibraryDocument>{})
            if (document.title == title)
                found.append(document);
        return found;
    }

    void saveTwice(bool elsewhere);

    QUuid projectId;
};

// Saves s. 302 once (here or from another computer), then presses "Save to project" again.
void ActsSaveTwice::saveTwice(bool elsewhere) {
    const QString title = QStringLiteral("s. 302, Indian Penal Code");
    ActsSearchView& view = openPenalCode();
    const qsizetype before = saves();
    if (elsewhere) {
        QNetworkAccessManager network;
        ActsController other(
            ActsClient(BackendContext(baseUrl(),
                                      [bearer = token(demoUserId)]() -> QCoro::Task<std::optional<QString>> {
                                          co_return bearer;
                                      }),
                       &network));
        EXPECT_FALSE(await(other.saveSection(*view.controller().shownSection(), projectId)).has_value());
        EXPECT_TRUE(titled(title).isEmpty()) << "this window has not heard of it yet";
    } else {
        EXPECT_EQ(save(view), ActsScreenState::kSaved);
        ASSERT_TRUE(waitUntil([&] { return titled(title).size() == 1; })) << "the saved section is listed";
    }
    ASSERT_EQ(saves(), before + 1);

    EXPECT_EQ(save(view), ActsScreenState::kAlreadySaved);
    EXPECT_EQ(saves(), before + 1) << "no second copy was filed";
    const QList<LibraryDocument> listed = titled(title);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(harness->state->selectedDocument(), listed.first().id) << "the saved section is opened";
    EXPECT_EQ(harness->shell->mode(), ReaderShell::Mode::Acts) << "the statute screen stays, with its toast";
}

TEST_F(ActsSaveTwice, ASectionSavedHereBeforeIsOpenedNotFiledAgain) {
    saveTwice(false);
}

TEST_F(ActsSaveTwice, ASectionSavedOnAnotherComputerIsOpenedNotFiledAgain) {
    saveTwice(true);
}

} // namespace
