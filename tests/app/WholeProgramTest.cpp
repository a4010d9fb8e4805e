#include "../ui/views/pdf/PdfViewTestSupport.h"
#include "AppFixture.h"
#include "LeftWork.h"
#include "RootView.h"
#include "SignedInRoot.h"
#include "StandinRoutes.h"
#include "TavrinApp.h"
#include "account/DeleteAccountView.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"
#include "brief/BriefEditorView.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "common/ReaderBindings.h"
#include "documents/DocumentsColumn.h"
#include "documents/DocumentsColumnModel.h"
#include "identity/DemoAccount.h"
#include "pdf/PDFKitView.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/TextHelperPool.h"
#include "reader/ReaderDetail.h"
#include "reader/SecondaryDocPane.h"
#include "research/JudgmentPreviewPane.h"
#include "research/JudgmentSaveFooter.h"
#include "research/ResearchHost.h"
#include "research/ResearchResultsList.h"
#include "research/ResearchSearchBar.h"
#include "research/ResearchView.h"
#include "research/ResultRowView.h"
#include "shell/AccountRow.h"
#include "shell/LibraryRefreshTasks.h"
#include "shell/ProjectsSidebar.h"
#include "shell/ReaderShell.h"
#include "shell/SyncNoticeLabel.h"
#include "shell/WorkspaceSyncNotice.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "widgets/FlatButton.h"
#include "workspace/WorkspaceController.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace pdfviewtest;

namespace {

// The whole program in this process against the stand-in with its demo data: the start-up of
// TavrinApp, sign-in, the signed-in window and its screens, then the program built again over the
// same folders.
class WholeProgram : public AppFixture {
protected:
    TavrinApp::Options options() {
        return optionsOver(*service, secrets, settings, documents.path(),
                           settingsDir.filePath(QStringLiteral("library.ini")));
    }

    // A program over the given account client, keyring and folders, against the stand-in, on the
    // test's clock.
    TavrinApp::Options optionsOver(AuthService& authService, std::shared_ptr<SecretStore> keyring,
                                   std::shared_ptr<Settings> programSettings, const QString& documentsPath,
                                   const QString& libraryIni) {
        TavrinApp::Options o;
        o.authService = &authService;
        o.secrets = std::move(keyring);
        o.settings = std::move(programSettings);
        o.backendOrigin = baseUrl();
        ReaderModel::Environment environment;
        environment.documentsDirectory = documentsPath;
        environment.settings = std::make_shared<Settings>(libraryIni, QSettings::IniFormat);
        environment.clock = clock;
        o.library = environment;
        o.clock = clock;
        o.colorScheme = &desktop;
        return o;
    }

    // Another computer signed in to the same account: its own folders, keyring and program.
    struct Computer {
        QTemporaryDir folder;
        std::shared_ptr<Settings> settings;
        std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
        std::unique_ptr<HttpAuthService> service;
        std::unique_ptr<TavrinApp> app;
    };
    std::unique_ptr<Computer> startAnotherComputer() {
        auto other = std::make_unique<Computer>();
        QDir(other->folder.path()).mkpath(QStringLiteral("Documents"));
        other->settings = std::make_shared<Settings>(other->folder.filePath(QStringLiteral("settings.ini")),
                                                     QSettings::IniFormat);
        other->service = std::make_unique<HttpAuthService>(authConfig(), other->secrets);
        other->app =
            std::make_unique<TavrinApp>(optionsOver(*other->service, other->secrets, other->settings,
                                                    other->folder.filePath(QStringLiteral("Documents")),
                                                    other->folder.filePath(QStringLiteral("library.ini"))));
        other->app->window().resize(1400, 850);
        other->app->show();
        return other;
    }

    void TearDown() override {
        endProgram();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        AppFixture::TearDown();
    }

    // Ends the program and lets the work it leaves behind run out: what waits on the thread pool or
    // the event loop finishes, and every task asleep on the clock (the refresh loop, a re-poll, a
    // retried save) wakes, finds its object gone and returns. A task still waiting when the test
    // ends is a coroutine frame the leak checker reports.
    void endProgram() {
        app.reset();
        // Its requests run on the thread's shared manager, which outlives it: a space registration
        // or a pull started just before the end still runs, and whoever sent it waits for the reply.
        EXPECT_TRUE(leftwork::runOut(*clock)) << "a request never ended";
        EXPECT_EQ(clock->sleeperCount(), 0) << "a task kept waiting after the program ended";
        EXPECT_FALSE(leftwork::requestInFlight()) << "a request was still running after the program ended";
    }

    SignedInRoot* signedInWindow() { return signedInWindowOf(*app); }

    // The program's first project's workspace once its space is registered and its first sync has
    // ended; null when that does not happen.
    std::shared_ptr<WorkspaceController> settledFirstWorkspace() {
        auto workspace = app->model().workspace(app->model().projects().first().id);
        if (!waitUntil([&] { return workspace->didProvision() && !workspace->isSyncRunning(); }))
            return nullptr;
        return workspace;
    }
    static SignedInRoot* signedInWindowOf(TavrinApp& program) {
        if (!waitUntil([&] { return program.rootView().content() == RootView::Content::SignedIn; }))
            return nullptr;
        return program.rootView().signedInRoot();
    }

    // The demo account with a password of its own, and the demo matter's data.
    void seedDemoAccount() {
        standin::seedDemoData(server().context());
        using namespace standin::identity;
        IdentityStore store(server().context());
        store.setPasswordHash(standin::seedDemoAccount(server().context()), PasswordHasher::hash(kPassword));
    }
    static constexpr const char* kPassword = "demo-secret-1";

    // Signs the program in to the demo account, opens the demo matter's first document and waits
    // for its reading pane, rendered and with its marks read.
    ReaderDetail* signInAndOpenTheFirstDocument(TavrinApp& program) {
        if (!waitUntil([&] { return program.auth().state() == AuthController::State::signedOut; }))
            return nullptr;
        await(program.auth().signIn(QString::fromLatin1(standin::identity::DemoAccount::kEmail),
                                    QString::fromLatin1(kPassword)));
        SignedInRoot* root = signedInWindowOf(program);
        ReaderModel& model = program.model();
        if (!root || !waitUntil([&] {
                return root->state()->selectedProject() && !model.projects().isEmpty() &&
                       model.projects().first().documents.size() >= 2;
            }))
            return nullptr;
        root->state()->setSelectedDocument(model.projects().first().documents.first().id);
        ReaderDetail* pane = nullptr;
        const bool ready = waitUntil([&] {
            pane = paneOf(*root->shell());
            if (!pane)
                return false;
            ReaderPDFView* view = pane->pdfKitView()->pdfView();
            return pane->model().inkReady() && view->document() && view->isRendered(0);
        });
        return ready ? pane : nullptr;
    }

    // Highlights the first words of the pane's first page through the view's selection menu; the
    // highlight's id.
    QUuid highlightFirstWords(ReaderDetail& pane) {
        ReaderPDFView& view = *pane.pdfKitView()->pdfView();
        drag(view.viewport(), characterInView(view, 0, 0) - QPointF(2, 0),
             characterInView(view, 0, 12) + QPointF(2, 0));
        clock->advance(120ms);
        if (!view.selectionMenu())
            return {};
        for (QAction* action : view.selectionMenu()->actions())
            if (action->text() == QStringLiteral("Highlight"))
                action->trigger();
        const auto marks = pane.model().markup().store().byPage().value(0);
        return marks.size() == 1 ? marks[0].id : QUuid();
    }

    static bool showsMark(ReaderDetail& pane, const QUuid& id) {
        const auto marks = pane.model().markup().store().byPage().value(0);
        return std::any_of(marks.cbegin(), marks.cend(), [&](const auto& mark) { return mark.id == id; });
    }

    static ReaderDetail* paneOf(ReaderShell& shell) {
        return qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    }

    bool pushedToSync(const QUuid& id) const {
        const QByteArray wanted = id.toString(QUuid::WithoutBraces).toUtf8().toLower();
        for (const auto& r : requests())
            if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/api/reader/sync") &&
                r.body.toLower().contains(wanted))
                return true;
        return false;
    }

    // The demo account signed in on this computer and another, each showing the demo matter's
    // first document; the other computer, or null when that did not come about.
    std::unique_ptr<Computer> twoComputersReading() {
        seedDemoAccount();
        app = std::make_unique<TavrinApp>(options());
        app->window().resize(1400, 850);
        app->show();
        if (!signInAndOpenTheFirstDocument(*app))
            return nullptr;
        std::unique_ptr<Computer> desk = startAnotherComputer();
        return signInAndOpenTheFirstDocument(*desk->app) ? std::move(desk) : nullptr;
    }

    // The brief's editor of the program's window, opened when closed.
    static BriefEditorView* briefEditorOf(TavrinApp& program) {
        SignedInRoot* root = signedInWindowOf(program);
        if (!root)
            return nullptr;
        root->state()->bindings()->setShowBrief(true);
        BriefPanel* panel = root->shell()->briefPanel();
        if (!panel || !waitUntil([&] { return panel->modal() != nullptr; }))
            return nullptr;
        return panel->modal()->editor();
    }
    static std::string shown(const BriefEditorView& a, const BriefEditorView& b) {
        return (paragraphsOf(a).join(u'|') + u" / "_s + paragraphsOf(b).join(u'|')).toStdString();
    }
    static QStringList paragraphsOf(const BriefEditorView& editor) {
        QStringList out;
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
            out.append(b.text());
        return out;
    }
    // Types a new last paragraph, as a user would: to the end, Return, the words.
    static void addParagraph(BriefEditorView& editor, const QString& text) {
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, text);
    }
    // Types `text` over paragraph `number` (from 1), leaving the caret at its end.
    static void retype(BriefEditorView& editor, int number, const QString& text) {
        QTextCursor cursor(editor.document()->findBlockByNumber(number - 1));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        QTest::keyClicks(&editor, text);
    }
    // Lets each computer push what it typed (the push after the last edit, and the push of what a
    // pull merged): both end with nothing left to push and no sync running. What was typed reaches
    // the outbox once its save has run on the pool.
    bool pushed(const std::vector<std::shared_ptr<WorkspaceController>>& workspaces) {
        const auto idle = [&] {
            return std::none_of(workspaces.begin(), workspaces.end(),
                                [](const auto& w) { return w->isSyncRunning() || w->isSavingText(); });
        };
        for (int round = 0; round < 10; ++round) {
            clock->advance(WorkspaceController::kPushDelay);
            if (!waitUntil(idle, 20s))
                return false;
            if (std::none_of(workspaces.begin(), workspaces.end(),
                             [](const auto& w) { return w->hasPendingChanges(); }))
                return true;
        }
        return false;
    }
    // Runs the windows' refresh loops (each pulls the other's edits) until both editors show the
    // same paragraphs, also after one more round, with nothing left to push.
    bool converged(const std::vector<std::shared_ptr<WorkspaceController>>& workspaces,
                   const BriefEditorView& a, const BriefEditorView& b) {
        bool same = false;
        for (int round = 0; round < 8; ++round) {
            clock->advance(LibraryRefreshTasks::kInterval);
            if (!pushed(workspaces))
                return false;
            QCoreApplication::processEvents();
            if (same && paragraphsOf(a) == paragraphsOf(b))
                return true;
            same = paragraphsOf(a) == paragraphsOf(b);
        }
        return false;
    }

    QTemporaryDir documents;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FixedColorSchemeSource desktop;
    std::unique_ptr<TavrinApp> app;
};

TEST_F(WholeProgram, SignInOpenHighlightBesideSwapResearchAndBackThenTheHighlightOutlivesTheProgram) {
    standin::seedDemoData(server().context());
    const QString password = QStringLiteral("demo-secret-1");
    {
        using namespace standin::identity;
        IdentityStore store(server().context());
        store.setPasswordHash(standin::seedDemoAccount(server().context()), PasswordHasher::hash(password));
    }

    // Start and sign in.
    app = std::make_unique<TavrinApp>(options());
    app->window().resize(1400, 850);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return app->auth().state() == AuthController::State::signedOut; }));
    await(app->auth().signIn(QString::fromLatin1(standin::identity::DemoAccount::kEmail), password));
    SignedInRoot* root = signedInWindow();
    ASSERT_TRUE(root);
    ReaderShell& shell = *root->shell();
    ReaderShellState& state = *root->state();
    ReaderModel& model = app->model();

    // The project arrives with the first sync; a click on it in the sidebar selects it and its
    // documents follow.
    ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 1; }));
    QListWidget* projects = shell.sidebar()->list();
    ASSERT_TRUE(waitUntil([&] { return projects->count() >= 1; }));
    QTest::mouseClick(projects->viewport(), Qt::LeftButton, {},
                      projects->visualItemRect(projects->item(0)).center());
    const QUuid projectId = model.projects().first().id;
    ASSERT_EQ(state.selectedProject(), projectId);
    ASSERT_TRUE(waitUntil([&] { return model.projects().first().documents.size() >= 2; }));
    const QList<LibraryDocument> docs = model.projects().first().documents;

    // Open the first document from the documents column and highlight a passage through the view's
    // selection menu.
    auto* column = qobject_cast<DocumentsColumn*>(shell.documentsColumn());
    ASSERT_TRUE(column);
    QListView* rows = column->list();
    const int row = qobject_cast<DocumentsColumnModel*>(rows->model())->rowOfDocument(docs[0].id);
    ASSERT_GE(row, 0);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(row, 0)).center());
    ASSERT_EQ(state.selectedDocument(), docs[0].id);
    ReaderDetail* pane = paneOf(shell);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] {
        ReaderPDFView* view = pane->pdfKitView()->pdfView();
        return pane->model().inkReady() && view->document() && view->isRendered(0);
    }));
    // The sync the load started has ended, so that the next load's sync carries the highlight.
    std::shared_ptr<WorkspaceController> workspace = model.workspace(projectId);
    ASSERT_TRUE(waitUntil([&] { return workspace->didProvision() && !workspace->engine()->isSyncing(); }));
    ReaderPDFView& view = *pane->pdfKitView()->pdfView();
    drag(view.viewport(), characterInView(view, 0, 0) - QPointF(2, 0),
         characterInView(view, 0, 12) + QPointF(2, 0));
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    for (QAction* action : view.selectionMenu()->actions())
        if (action->text() == QStringLiteral("Highlight"))
            action->trigger();
    ASSERT_EQ(pane->model().markup().store().byPage().value(0).size(), 1);
    const QUuid highlightId = pane->model().markup().store().byPage().value(0)[0].id;

    // The second document beside the first, at its first page.
    WorkspaceAnchor firstPage;
    firstPage.documentId = docs[1].id;
    state.openBeside(docs[1].id, firstPage);
    ASSERT_EQ(paneOf(shell), pane) << "the open pane stays";
    auto* beside = qobject_cast<SecondaryDocPane*>(pane->secondaryPane());
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->model().document().id, docs[1].id);
    ASSERT_TRUE(
        waitUntil([&] { return beside->isVisible() && beside->pdfKitView()->pdfView()->isRendered(0); }));
    savePng(app->window(), QStringLiteral("whole-program-beside"));

    // Swap from the beside view's header: the beside document becomes the open one in a new pane,
    // the first goes beside it.
    QTest::mouseClick(beside->swapButton(), Qt::LeftButton);
    ReaderDetail* swapped = paneOf(shell);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->model().document().id, docs[1].id);
    ASSERT_TRUE(swapped->model().inputs().secondaryDoc);
    EXPECT_EQ(swapped->model().inputs().secondaryDoc->id, docs[0].id);

    // Research from the pane's toolbar: a judgment found, opened and saved into the project arrives
    // among the project's documents; then back through the screen's "Library".
    swapped->action(ReaderToolbarItem::Id::Research)->trigger();
    ASSERT_EQ(shell.mode(), ReaderShell::Mode::Research);
    auto* research = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(research && research->screen());
    ResearchView& screen = *research->screen();
    const qsizetype documentsBefore = model.project(projectId)->documents.size();
    QTest::keyClicks(screen.searchBar()->field(), QStringLiteral("maintenance"));
    QTest::mouseClick(screen.searchBar()->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return !screen.controller()->searching() && !screen.results()->rows().isEmpty(); }));
    QTest::mouseClick(screen.results()->rows().first(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(
        waitUntil([&] { return screen.preview()->showing() == JudgmentPreviewPane::Showing::Judgment; }));
    savePng(app->window(), QStringLiteral("whole-program-research"));
    QTest::mouseClick(screen.preview()->footer()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.project(projectId)->documents.size() > documentsBefore; }))
        << "the saved judgment reaches the library";
    QTest::mouseClick(research->screen()->searchBar()->backButton(), Qt::LeftButton);
    ASSERT_EQ(shell.mode(), ReaderShell::Mode::Library);
    EXPECT_EQ(state.selectedDocument(), docs[1].id);
    EXPECT_EQ(state.secondaryDocument(), docs[0].id);

    // The highlight went to the backend and into the workspace file.
    ASSERT_TRUE(waitUntil([&] { return pushedToSync(highlightId); }));
    await(workspace->store()->persist());
    const QString snapshotPath = *model.snapshotPath(projectId);

    // The program is destroyed and built again over the same folders and keyring: the account is
    // still signed in, the shell selects the project and its first document, the file holds the
    // highlight and the pane shows it.
    workspace.reset();
    endProgram();
    makeAuth();
    app = std::make_unique<TavrinApp>(options());
    app->window().resize(1400, 850);
    app->show();
    root = signedInWindow();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->state()->selectedProject(), projectId);
    EXPECT_EQ(root->state()->selectedDocument(), docs[0].id);
    auto stored = await(FileWorkspacePersistence(snapshotPath).load());
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_TRUE(std::any_of((*stored)->objects.begin(), (*stored)->objects.end(),
                            [&](const auto& o) { return o.id == highlightId; }));
    ReaderDetail* reopened = paneOf(*root->shell());
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(waitUntil([&] { return reopened->model().inkReady(); }));
    EXPECT_EQ(reopened->model().markup().store().byPage().value(0).value(0).id, highlightId);
}

TEST_F(WholeProgram, AHighlightOnOneComputerShowsOnTheOtherWithoutOpeningAnotherDocument) {
    seedDemoAccount();
    app = std::make_unique<TavrinApp>(options());
    app->window().resize(1400, 850);
    app->show();
    ReaderDetail* laptop = signInAndOpenTheFirstDocument(*app);
    ASSERT_TRUE(laptop);
    std::unique_ptr<Computer> desk = startAnotherComputer();
    ReaderDetail* deskPane = signInAndOpenTheFirstDocument(*desk->app);
    ASSERT_TRUE(deskPane);
    const QUuid openOnDesk = deskPane->model().document().id;
    ASSERT_EQ(laptop->model().document().id, openOnDesk) << "both show the demo matter's first document";

    // Each window's first sync has ended, so that what comes next is the edit's own push and pull.
    const QUuid projectId = app->model().projects().first().id;
    std::shared_ptr<WorkspaceController> laptopSpace = app->model().workspace(projectId);
    std::shared_ptr<WorkspaceController> deskSpace = desk->app->model().workspace(projectId);
    const auto settled = [](const WorkspaceController& w) {
        return w.didProvision() && !w.isSyncRunning() && w.store()->outbox().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return settled(*laptopSpace) && settled(*deskSpace); }));

    // The laptop's highlight goes out shortly after it is made, with no other call.
    const QUuid highlightId = highlightFirstWords(*laptop);
    ASSERT_FALSE(highlightId.isNull());
    clock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return pushedToSync(highlightId) && settled(*laptopSpace); }));
    EXPECT_FALSE(showsMark(*deskPane, highlightId));

    // The desk's window pulls on its refresh loop and its open page shows the highlight; the
    // document it shows is the one it had open.
    // (A move of the clock made while the loop was still refreshing wakes nothing: the next one does.)
    bool shown = false;
    for (int tick = 0; tick < 3 && !shown; ++tick) {
        clock->advance(LibraryRefreshTasks::kInterval);
        shown = waitUntil([&] { return showsMark(*deskPane, highlightId); }, 20s);
    }
    ASSERT_TRUE(shown);
    SignedInRoot* deskRoot = desk->app->rootView().signedInRoot();
    ASSERT_TRUE(deskRoot);
    EXPECT_EQ(deskRoot->state()->selectedDocument(), openOnDesk);
    EXPECT_EQ(paneOf(*deskRoot->shell()), deskPane) << "the open pane was not rebuilt";
    ASSERT_TRUE(waitUntil([&] { return settled(*deskSpace); }));

    laptopSpace.reset();
    deskSpace.reset();
    desk->app.reset();
    endProgram();
}

TEST_F(WholeProgram, TwoComputersWritingTheBriefAtOnceEndWithEveryParagraphOnBoth) {
    std::unique_ptr<Computer> desk = twoComputersReading();
    ASSERT_TRUE(desk);
    const QUuid projectId = app->model().projects().first().id;
    const std::vector<std::shared_ptr<WorkspaceController>> both{app->model().workspace(projectId),
                                                                 desk->app->model().workspace(projectId)};
    ASSERT_TRUE(pushed(both));

    // The laptop writes a brief of six paragraphs; the desk, its brief open and empty, gets it.
    BriefEditorView* laptop = briefEditorOf(*app);
    BriefEditorView* deskBrief = briefEditorOf(*desk->app);
    ASSERT_TRUE(laptop && deskBrief);
    QStringList brief;
    for (int i = 1; i <= 6; ++i)
        brief.append(QStringLiteral("Paragraph %1 of the brief.").arg(i));
    QTest::keyClicks(laptop, brief.first());
    for (const QString& paragraph : brief.mid(1))
        addParagraph(*laptop, paragraph);
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    ASSERT_EQ(paragraphsOf(*deskBrief), brief);

    // Both add a paragraph at the end before either has pulled the other's: both paragraphs on both,
    // in one order, and each caret where it was.
    addParagraph(*laptop, QStringLiteral("Added on the laptop."));
    addParagraph(*deskBrief, QStringLiteral("Added on the desk."));
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    QStringList added = paragraphsOf(*laptop);
    ASSERT_EQ(added.size(), 8) << added.join(u'|').toStdString();
    EXPECT_EQ(added.mid(0, 6), brief);
    EXPECT_EQ(QSet<QString>(added.begin() + 6, added.end()),
              (QSet<QString>{QStringLiteral("Added on the laptop."), QStringLiteral("Added on the desk.")}));
    for (BriefEditorView* editor : {laptop, deskBrief}) {
        const QTextCursor caret = editor->textCursor();
        EXPECT_EQ(caret.block().text(),
                  editor == laptop ? u"Added on the laptop."_s : u"Added on the desk."_s);
        EXPECT_EQ(caret.positionInBlock(), caret.block().length() - 1);
    }
    savePng(desk->app->window(), QStringLiteral("whole-program-brief-merged"));

    // One changes paragraph 2 while the other changes paragraph 5: both changes kept.
    retype(*laptop, 2, QStringLiteral("Paragraph 2, as the laptop has it."));
    retype(*deskBrief, 5, QStringLiteral("Paragraph 5, as the desk has it."));
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    QStringList expected = added;
    expected[1] = QStringLiteral("Paragraph 2, as the laptop has it.");
    expected[4] = QStringLiteral("Paragraph 5, as the desk has it.");
    EXPECT_EQ(paragraphsOf(*laptop), expected);

    // Both change paragraph 3: both versions kept, one after the other, and the computer that
    // merged them says so quietly.
    retype(*laptop, 3, QStringLiteral("Paragraph 3, the laptop's words."));
    retype(*deskBrief, 3, QStringLiteral("Paragraph 3, the desk's words."));
    ASSERT_TRUE(pushed(both));
    const auto noticeOf = [](TavrinApp& program) {
        return program.rootView().signedInRoot()->shell()->sidebar()->findChild<SyncNoticeLabel*>();
    };
    SyncNoticeLabel* laptopNotice = noticeOf(*app);
    SyncNoticeLabel* deskNotice = noticeOf(*desk->app);
    ASSERT_TRUE(waitUntil([&] { return laptopNotice->isVisible() || deskNotice->isVisible(); }));
    SyncNoticeLabel* notice = laptopNotice->isVisible() ? laptopNotice : deskNotice;
    EXPECT_EQ(notice->text(), WorkspaceSyncNotice::bothVersionsKeptText());
    EXPECT_EQ(notice->text(),
              u"The brief was edited on another computer at the same time; both versions of a "
              u"paragraph were kept."_s);
    savePng(*notice->parentWidget(), QStringLiteral("whole-program-brief-both-versions"));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    const QStringList kept = paragraphsOf(*deskBrief);
    ASSERT_EQ(kept.size(), expected.size() + 1) << kept.join(u'|').toStdString();
    EXPECT_EQ(QSet<QString>(kept.begin() + 2, kept.begin() + 4),
              (QSet<QString>{QStringLiteral("Paragraph 3, the laptop's words."),
                             QStringLiteral("Paragraph 3, the desk's words.")}));
    EXPECT_EQ(kept.mid(4), expected.mid(3));
    EXPECT_EQ(paragraphsOf(*laptop), kept);

    desk->app.reset();
    endProgram();
}

TEST_F(WholeProgram, AProjectMadeOrDeletedOnOneComputerShowsInTheOthersSidebarWithoutARestart) {
    std::unique_ptr<Computer> desk = twoComputersReading();
    ASSERT_TRUE(desk);
    SignedInRoot* deskRoot = desk->app->rootView().signedInRoot();
    QListWidget* deskList = deskRoot->shell()->sidebar()->list();
    const auto deskShows = [&](const LibraryProject& project) {
        for (int row = 0; row < deskList->count(); ++row)
            if (deskList->item(row)->data(Qt::UserRole).toUuid() == project.id)
                return true;
        return false;
    };
    const auto listSyncs = [&] {
        const auto all = requests();
        return std::count_if(all.begin(), all.end(), [](const auto& r) {
            return r.method == QStringLiteral("GET") && r.path == QStringLiteral("/api/reader/spaces");
        });
    };
    const std::optional<QUuid> selected = deskRoot->state()->selectedProject();
    const std::optional<QUuid> open = deskRoot->state()->selectedDocument();
    ASSERT_TRUE(selected && open);
    // The desk's first sync of the list has ended.
    ASSERT_TRUE(waitUntil([&] { return !leftwork::requestInFlight(); }));

    const auto spaceRegistered = [&](const QUuid& id) {
        const QByteArray wanted = id.toString(QUuid::WithoutBraces).toUtf8().toLower();
        return waitUntil([&] {
            for (const auto& r : requests())
                if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/api/reader/spaces") &&
                    r.body.toLower().contains(wanted))
                    return true;
            return false;
        });
    };
    const LibraryProject made = app->model().createProject(QStringLiteral("Sharma v. State of Punjab"));
    ASSERT_TRUE(spaceRegistered(made.id));
    ASSERT_TRUE(waitUntil([&] { return !leftwork::requestInFlight(); }));

    // Not before the list's next sync, and then within it.
    clock->advance(LibraryRefreshTasks::kListInterval - 10s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(deskShows(made));
    bool shown = false;
    for (int step = 0; step < 6 && !shown; ++step) {
        clock->advance(5s);
        shown = waitUntil([&] { return deskShows(made); }, 5s);
    }
    ASSERT_TRUE(shown) << "the desk's sidebar shows the project within the list's cadence; list syncs: "
                       << listSyncs();
    EXPECT_EQ(deskRoot->state()->selectedProject(), selected) << "the selection is kept";
    EXPECT_EQ(deskRoot->state()->selectedDocument(), open);

    // The desk's window becomes active again: the list is synced at once.
    await(app->model().deleteProject(made.id));
    const LibraryProject another = app->model().createProject(QStringLiteral("Rao v. Rao"));
    ASSERT_TRUE(spaceRegistered(another.id));
    ASSERT_TRUE(waitUntil([&] { return !leftwork::requestInFlight(); }));
    clock->advance(LibraryRefreshTasks::kActivationGap); // away from the window a few seconds
    deskRoot->state()->windowActivated();
    EXPECT_TRUE(waitUntil([&] { return deskShows(another) && !deskShows(made); }))
        << "the new project shows and the deleted one goes";
    EXPECT_EQ(deskRoot->state()->selectedProject(), selected);
    savePng(*deskRoot->shell()->sidebar(), QStringLiteral("whole-program-sidebar-live"));

    desk->app.reset();
    endProgram();
}

TEST_F(WholeProgram, ClosingTheWindowWaitsForThePushAtMostTheLimitAndKeepsWhatDidNotGo) {
    seedDemoAccount();
    app = std::make_unique<TavrinApp>(options());
    app->show();
    ReaderDetail* pane = signInAndOpenTheFirstDocument(*app);
    ASSERT_TRUE(pane);
    std::shared_ptr<WorkspaceController> workspace = settledFirstWorkspace();
    ASSERT_TRUE(workspace);

    const int held = server().faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    ASSERT_FALSE(highlightFirstWords(*pane).isNull());
    app->window().close();
    ASSERT_TRUE(waitUntil([&] { return server().faults().held(held) == 1; }));
    EXPECT_TRUE(app->window().isVisible()) << "the window waits for the push";
    clock->advance(TavrinApp::kClosePushLimit - 1s);
    EXPECT_TRUE(app->window().isVisible());
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return !app->window().isVisible(); })) << "closed once the limit passed";
    EXPECT_TRUE(workspace->hasPendingChanges()) << "what did not go out stays for the next start";

    server().faults().release(held);
    ASSERT_TRUE(waitUntil([&] { return !workspace->isSyncRunning(); }));
    workspace.reset();
}

TEST_F(WholeProgram, ClosingTheWindowRightAfterTypingInTheBriefPushesTheWordsFirst) {
    seedDemoAccount();
    app = std::make_unique<TavrinApp>(options());
    app->show();
    ASSERT_TRUE(signInAndOpenTheFirstDocument(*app));
    std::shared_ptr<WorkspaceController> workspace = settledFirstWorkspace();
    ASSERT_TRUE(workspace);
    BriefEditorView* editor = briefEditorOf(*app);
    ASSERT_TRUE(editor);

    // Closed while the keystrokes' saves are still on the pool.
    QTest::keyClicks(editor, QStringLiteral("Grounds of appeal"));
    app->window().close();
    ASSERT_TRUE(waitUntil([&] { return !app->window().isVisible(); }));
    ASSERT_TRUE(workspace->brief() && workspace->brief()->richText);
    EXPECT_TRUE(workspace->brief()->richText->contains("Grounds of appeal"));
    EXPECT_TRUE(pushedToSync(workspace->brief()->id)) << "the words went out before the window closed";
    EXPECT_FALSE(workspace->hasPendingChanges());
    workspace.reset();
}

TEST_F(WholeProgram, TheSidebarSaysQuietlyWhenTheOpenProjectsEditsAreNotOnTheServer) {
    seedDemoAccount();
    app = std::make_unique<TavrinApp>(options());
    app->window().resize(1400, 850);
    app->show();
    ASSERT_TRUE(signInAndOpenTheFirstDocument(*app));
    std::shared_ptr<WorkspaceController> workspace = settledFirstWorkspace();
    ASSERT_TRUE(workspace);
    ProjectsSidebar& sidebar = *app->rootView().signedInRoot()->shell()->sidebar();
    auto* notice = sidebar.findChild<SyncNoticeLabel*>();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());

    const int down =
        server().faults().add(standin::FaultRule::closeConnection("POST", "/api/reader/sync").persistent());
    await(workspace->sync());
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Not synced \u2014 offline")));
    savePng(sidebar, QStringLiteral("whole-program-sync-notice-offline"));

    server().faults().remove(down);
    await(workspace->sync());
    ASSERT_TRUE(waitUntil([&] { return !notice->isVisible(); }));
    savePng(sidebar, QStringLiteral("whole-program-sync-notice-clear"));
    workspace.reset();
}

TEST_F(WholeProgram, SigningOutPushesTheOpenProjectsEditsFirst) {
    seedDemoAccount();
    app = std::make_unique<TavrinApp>(options());
    app->show();
    ReaderDetail* pane = signInAndOpenTheFirstDocument(*app);
    ASSERT_TRUE(pane);
    std::shared_ptr<WorkspaceController> workspace = settledFirstWorkspace();
    ASSERT_TRUE(workspace);

    const int held = server().faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    const QUuid highlightId = highlightFirstWords(*pane);
    ASSERT_FALSE(highlightId.isNull());
    app->rootView().signedInRoot()->state()->account().onSignOut();
    ASSERT_TRUE(waitUntil([&] { return server().faults().held(held) == 1; }));
    EXPECT_EQ(app->auth().state(), AuthController::State::signedIn) << "the push needs the session";

    server().faults().release(held);
    ASSERT_TRUE(waitUntil([&] { return app->auth().state() == AuthController::State::signedOut; }));
    EXPECT_TRUE(pushedToSync(highlightId));
    EXPECT_FALSE(workspace->hasPendingChanges());
    ASSERT_TRUE(waitUntil([&] { return !workspace->isSyncRunning(); }));
    workspace.reset();
}

// Everything but folders under `folder`.
QStringList filesUnder(const QString& folder) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

// Deleting the account leaves nothing of its documents on this computer: no file in the Documents
// folder, and none under the user's cache and data folders (Qt's test-mode folders, in a home of the
// test's own: nothing else of the session is there), where the text of a document it opened was kept
// for its searches.
TEST_F(WholeProgram, DeletingTheAccountLeavesNothingOfItsDocumentsOnThisComputer) {
    QTemporaryDir home;
    const QByteArray userHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", userHome); });
    seedDemoAccount();
    TavrinApp::Options o = options();
    TextHelperSettings helpers;
    helpers.niceness = 0; // other tests keep the machine busy
    o.library->pdfTextHelpers = std::make_shared<TextHelperPool>(helpers);
    o.library->pdfTextFolder = PageTextCache::defaultFolder();
    app = std::make_unique<TavrinApp>(o);
    app->window().resize(1400, 850);
    app->show();
    ReaderDetail* pane = signInAndOpenTheFirstDocument(*app);
    ASSERT_TRUE(pane);
    PdfDocument* shown = pane->pdfKitView()->pdfView()->document();
    ASSERT_TRUE(waitUntil([&] { return shown->pagesWithText() == shown->pageCount(); }));
    const QString kept = PageTextCache(PageTextCache::defaultFolder(), app->model().accountKey()).folder();
    ASSERT_TRUE(kept.startsWith(home.path()));
    ASSERT_TRUE(waitUntil([&] { return !filesUnder(kept).isEmpty(); }));
    ASSERT_FALSE(filesUnder(documents.path()).isEmpty()); // the library, the snapshot, the offline copy

    ReaderShell* shell = signedInWindow()->shell();
    shell->sidebar()->accountRow()->deleteAccountAction()->trigger();
    DeleteAccountView* sheet = shell->deleteAccountSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->confirmationField(), QStringLiteral("DELETE"));
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->rootView().content() == RootView::Content::SignIn; }));
    QThreadPool::globalInstance()->waitForDone(); // the erasures run there

    EXPECT_FALSE(QFileInfo::exists(kept));
    for (const QString& folder : {home.path(), documents.path()})
        EXPECT_TRUE(filesUnder(folder).isEmpty()) << filesUnder(folder).join(u' ').toStdString();
}

} // namespace

namespace {

// Types `text` a key at a time, `every` apart on the program's clock: pushes go as they would while
// someone types.
void typeSlowly(ManualClock& clock, BriefEditorView& editor, const QString& text,
                std::chrono::milliseconds every) {
    for (const QChar c : text) {
        QTest::keyClicks(&editor, QString(c));
        clock.advance(every);
        QCoreApplication::processEvents();
    }
}

// One computer types a line slowly, pushing as it goes, while the other adds a line of its own; then
// one rewrites the whole brief while the other has typed nothing since. Each time both end with
// exactly the paragraphs typed (no earlier states of a line as paragraphs of their own), the same
// on both, and the server's version stops changing.
TEST_F(WholeProgram, SlowTypingOnOneComputerAndARewriteOnTheOtherEndWithExactlyWhatWasTyped) {
    std::unique_ptr<Computer> desk = twoComputersReading();
    ASSERT_TRUE(desk);
    const QUuid projectId = app->model().projects().first().id;
    const std::vector<std::shared_ptr<WorkspaceController>> both{app->model().workspace(projectId),
                                                                 desk->app->model().workspace(projectId)};
    ASSERT_TRUE(pushed(both));
    BriefEditorView* laptop = briefEditorOf(*app);
    BriefEditorView* deskBrief = briefEditorOf(*desk->app);
    ASSERT_TRUE(laptop && deskBrief);
    QTest::keyClicks(laptop, u"Facts."_s);
    addParagraph(*laptop, u"Grounds."_s);
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);

    // The desk: Ctrl+End, Return, a line at 250 ms a key; 3 s in, the laptop adds a line of its own.
    const QString slow =
        u"B-s1: the applicant undertakes to attend every hearing and not to tamper with evidence."_s;
    const QString quick = u"A-s1: note from A."_s;
    deskBrief->setFocus();
    QTest::keyClick(deskBrief, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(deskBrief, Qt::Key_Return);
    typeSlowly(*clock, *deskBrief, slow.left(12), 250ms);
    laptop->setFocus();
    QTest::keyClick(laptop, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(laptop, Qt::Key_Return);
    QTest::keyClicks(laptop, quick);
    deskBrief->setFocus();
    typeSlowly(*clock, *deskBrief, slow.mid(12), 250ms);
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    const QStringList typed = paragraphsOf(*laptop);
    EXPECT_EQ(QSet<QString>(typed.begin(), typed.end()),
              (QSet<QString>{u"Facts."_s, u"Grounds."_s, slow, quick}))
        << typed.join(u'|').toStdString();
    EXPECT_EQ(typed.size(), 4) << typed.join(u'|').toStdString();
    EXPECT_EQ(paragraphsOf(*deskBrief), typed);

    // The laptop selects everything, deletes it and types three paragraphs; the desk typed nothing
    // since: both end with the rewrite, and the server's log stops growing.
    laptop->setFocus();
    QTest::keyClick(laptop, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(laptop, Qt::Key_Delete);
    const QStringList rewrite{u"One."_s, u"Two."_s, u"Three."_s};
    QTest::keyClicks(laptop, rewrite.first());
    for (const QString& p : rewrite.mid(1))
        addParagraph(*laptop, p);
    ASSERT_TRUE(pushed(both));
    ASSERT_TRUE(converged(both, *laptop, *deskBrief)) << shown(*laptop, *deskBrief);
    EXPECT_EQ(paragraphsOf(*laptop), rewrite);
    EXPECT_EQ(paragraphsOf(*deskBrief), rewrite);
    // Where each computer's pulls have reached in the server's log.
    const auto logged = [&] {
        return std::make_pair(both[0]->store()->cursor(), both[1]->store()->cursor());
    };
    const auto settled = logged();
    ASSERT_TRUE(converged(both, *laptop, *deskBrief));
    EXPECT_TRUE(logged() == settled) << "the server's version keeps changing";

    desk->app.reset();
    endProgram();
}

} // namespace
