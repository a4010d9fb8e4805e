#include "ClippedTexts.h"
#include "DemoWindowFixture.h"
#include "account/DeleteAccountView.h"
#include "acts/ActsController.h"
#include "acts/ActsHost.h"
#include "acts/ActsReaderPane.h"
#include "acts/ActsResultsPane.h"
#include "acts/ActsRows.h"
#include "acts/ActsSearchView.h"
#include "assistant/AskCaseView.h"
#include "assistant/AskController.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "documents/DocumentsColumn.h"
#include "pdf/FloatingAIButton.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/ReaderDetail.h"
#include "research/JudgmentPdfTab.h"
#include "research/JudgmentPreviewPane.h"
#include "research/ResearchController.h"
#include "research/ResearchHost.h"
#include "research/ResearchResultsList.h"
#include "research/ResearchSearchBar.h"
#include "research/ResearchView.h"
#include "research/ResultRowView.h"
#include "shell/ModeScreens.h"
#include "shell/ProjectsSidebar.h"
#include "shell/ShellAlerts.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>

// Every screen of the signed-in window laid out at the window's minimum size: no button or label
// text is cut (eliding titles keep a readable part).
namespace {

class MinimumSize : public DemoWindowFixture {
protected:
    ReaderShell& openWindow() {
        signInAsDemo();
        projectId = openDemoMatter();
        EXPECT_FALSE(projectId.isNull());
        ReaderShell& shell = *harness->shell;
        ModeScreens::install(shell);
        shell.setDocumentsColumn(new DocumentsColumn(harness->state.get()));
        harness->window->resize(WindowAppearance::kMinimumSceneSize);
        QCoreApplication::processEvents();
        return shell;
    }

    // Lets the layout settle, keeps a picture and checks the texts of `root`.
    void expectNothingCut(QWidget& root, const QString& screen) {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        saveScreenshot(root, QStringLiteral("minimum-size-") + screen);
        const QStringList clipped = clippedtexts::find(root);
        EXPECT_TRUE(clipped.isEmpty())
            << screen.toStdString() << ":\n  " << clipped.join(QStringLiteral("\n  ")).toStdString();
    }

    QUuid projectId;
};

TEST_F(MinimumSize, TheLibraryAndTheReaderWithNotesBriefAndAssistant) {
    ReaderShell& shell = openWindow();
    QWidget& window = *harness->window;
    ASSERT_EQ(window.size(), WindowAppearance::kMinimumSceneSize);
    expectNothingCut(window, QStringLiteral("library"));

    harness->state->setSelectedDocument(harness->model->project(projectId)->documents.first().id);
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] { return pane->pdfKitView()->pdfView()->pageCount() > 0; }));
    expectNothingCut(window, QStringLiteral("reader"));
    // The page status ("Page 1 of 2 · 19%") stays clear of the ask button floating over the page.
    const auto statusClearOfAsk = [&] {
        PDFKitView* view = pane->pdfKitView();
        auto* ask = pane->findChild<FloatingAIButton*>(QStringLiteral("askButton"));
        const QRect status(view->mapTo(&window, view->statusGeometry().topLeft()),
                           view->statusGeometry().size());
        const QRect button(ask->mapTo(&window, QPoint(0, 0)), ask->size());
        EXPECT_FALSE(view->statusText().isEmpty());
        EXPECT_FALSE(status.intersects(button)) << view->statusText().toStdString();
        EXPECT_TRUE(view->rect().contains(view->statusGeometry())) << "and stays in the view";
    };
    statusClearOfAsk();
    // The document's title keeps room to be read (it was cut to "FIR ·" by the tool bar); the side
    // columns gave room to the page.
    EXPECT_GE(pane->titleLabel()->width(), std::min(120, pane->titleLabel()->sizeHint().width()));
    EXPECT_GE(shell.readingPane()->width(), 430);

    harness->state->bindings()->setShowNotes(true);
    expectNothingCut(window, QStringLiteral("reader-notes"));
    statusClearOfAsk();
    harness->state->bindings()->setShowBrief(true);
    BriefPanel* brief = shell.briefPanel();
    ASSERT_TRUE(waitUntil([&] { return brief->modal() && brief->modal()->isVisible(); }));
    expectNothingCut(window, QStringLiteral("reader-notes-brief"));
    harness->state->bindings()->setShowBrief(false);
    harness->state->bindings()->setShowNotes(false);

    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return pane->askSheet() && pane->askSheet()->isVisible(); }));
    auto* ask = qobject_cast<AskCaseView*>(pane->askSheet());
    ASSERT_TRUE(ask);
    expectNothingCut(*ask, QStringLiteral("assistant"));
    ask->close();

    // Wide again, the side columns have their widths back.
    window.resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.sidebar()->width(), 280);
    EXPECT_EQ(shell.documentsColumn()->width(), 300);
}

TEST_F(MinimumSize, ResearchAndAJudgment) {
    openWindow();
    QWidget& window = *harness->window;
    harness->state->setResearchMode(true);
    auto* host = qobject_cast<ResearchHost*>(harness->shell->modeScreen());
    ASSERT_TRUE(host && host->screen());
    ResearchView& view = *host->screen();
    expectNothingCut(window, QStringLiteral("research"));

    view.searchBar()->field()->setText(QStringLiteral("bail"));
    view.controller()->search(QStringLiteral("bail"));
    ASSERT_TRUE(waitUntil(
        [&] { return !view.controller()->searching() && !view.controller()->results().isEmpty(); }));
    ASSERT_FALSE(view.results()->rows().isEmpty());
    QTest::mouseClick(view.results()->rows().first(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(waitUntil([&] { return view.controller()->detail().has_value(); }));
    expectNothingCut(window, QStringLiteral("research-judgment"));

    view.preview()->setTab(JudgmentPreviewPane::Tab::Judgment);
    ASSERT_TRUE(
        waitUntil([&] { return view.preview()->pdfTab()->showing() != JudgmentPdfTab::Showing::Fetching; }));
    expectNothingCut(window, QStringLiteral("research-judgment-pdf"));
}

TEST_F(MinimumSize, ActsAndAnOpenSection) {
    openWindow();
    QWidget& window = *harness->window;
    harness->state->setActsMode(true);
    auto* host = qobject_cast<ActsHost*>(harness->shell->modeScreen());
    ASSERT_TRUE(host && host->screen());
    ActsSearchView& view = *host->screen();
    ActsController& controller = view.controller();
    ASSERT_TRUE(waitUntil([&] { return !controller.loadingMajor() && !controller.majorActs().isEmpty(); }));
    expectNothingCut(window, QStringLiteral("acts"));

    QCoreApplication::processEvents();
    ASSERT_FALSE(view.resultsPane().majorRows().isEmpty());
    QTest::mouseClick(view.resultsPane().majorRows().first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !controller.loadingAct() && controller.detail().has_value(); }));
    expectNothingCut(window, QStringLiteral("acts-act"));
    // Too narrow for their names, the section's buttons show their symbols and keep their names for
    // screen readers; wide again, the names come back.
    FlatButton& copy = view.readerPane().copyTextButton();
    EXPECT_EQ(copy.accessibleName(), QStringLiteral("Copy text"));
    window.resize(1400, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(copy.text(), QStringLiteral("Copy text"));
    ASSERT_TRUE(view.readerPane().saveButton());
    EXPECT_EQ(view.readerPane().saveButton()->text(), QStringLiteral("Save to project"));
}

TEST_F(MinimumSize, AccountDeletion) {
    ReaderShell& shell = openWindow();
    harness->state->alerts()->setShowDeleteAccount(true);
    ASSERT_TRUE(
        waitUntil([&] { return shell.deleteAccountSheet() && shell.deleteAccountSheet()->isVisible(); }));
    expectNothingCut(*shell.deleteAccountSheet(), QStringLiteral("delete-account"));
}

} // namespace
