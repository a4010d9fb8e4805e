/*
 * Tests the ask sheet that the reading pane opens from its floating ask button. With no backend
 * context the sheet is a sign-in notice. With a backend context it is the case chat, and each
 * source chip in that chat navigates somewhere. The fixture's pane() builds a ReaderDetailModel
 * over a document list, shows the pane and waits for its page, and records requests to open other
 * documents in openedElsewhere instead of acting on them. seedChat() writes a one-answer chat file
 * before the pane is built.
 */
#include "ReaderPaneFixture.h"
#include "assistant/AskCaseView.h"
#include "assistant/AskControllerCache.h"
#include "assistant/AskMessageRow.h"
#include "assistant/AskSignInSheet.h"
#include "assistant/ChatFile.h"
#include "pdf/FloatingAIButton.h"

#include <QToolButton>

namespace {

// A token provider whose coroutine yields no token, so a backend context can be built without any
// credential.
TokenProvider noToken() {
    return [] {
        return []() -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        }();
    };
}

class ReaderAskSheetTest : public ::testing::Test, public ReaderPaneFixture {
protected:
    // A null context leaves the model with no backend to ask. The two extra documents get fresh
    // ids on every call, and annexure is overwritten with the exact title's id each time.
    std::unique_ptr<ReaderDetail> pane(std::optional<BackendContext> context) {
        ReaderDetailModel::Environment environment{.clock = clock,
                                                   .settings = settings,
                                                   .cache = DocumentCache(documents()),
                                                   .network = &network,
                                                   .localFiles = LocalFilePolicy(documents()),
                                                   .askControllers = &cache};
        // The title merely containing "Annexure P-4" is listed before the exact one, so picking
        // the first title that contains the name would choose the wrong document.
        LibraryDocument containing;
        containing.id = QUuid::createUuid();
        containing.title = QStringLiteral("Annexure P-4 (acknowledgement)");
        LibraryDocument exact;
        exact.id = QUuid::createUuid();
        exact.title = QStringLiteral("Annexure P-4");
        annexure = exact.id;
        auto model = std::make_unique<ReaderDetailModel>(
            ReaderDetailModel::Inputs{.document = document,
                                      .documents = {containing, document, exact},
                                      .workspace = workspace,
                                      .askContext = context,
                                      .caseTitle = QString()},
            bindings, std::move(environment));
        auto detail = std::make_unique<ReaderDetail>(std::move(model), &network, clock);
        // Open requests are collected rather than followed, so the test can check the document id
        // and anchor a chip asked for.
        QObject::connect(detail.get(), &ReaderDetail::openDocumentRequested,
                         [this](QUuid id, const WorkspaceAnchor& anchor) {
                             openedElsewhere.append({id, anchor});
                         });
        detail->resize(1100, 700);
        detail->show();
        // The page is loaded before returning, so a chip's page number can be resolved against the
        // document's two pages.
        waitForPage(*detail);
        return detail;
    }

    // A chat whose one answer cites the open document at page 99 and the annexure at page 5.
    void seedChat() {
        // Three sources: the open document at page 99, "Annexure P-4" at pages 5 and 1 (the chip
        // uses the first, 5, which becomes index 4), and one with an empty title and no pages.
        AskMessage answer{QUuid::createUuid(),
                          AskMessage::Role::Assistant,
                          QStringLiteral("See the record."),
                          {AskSource{QUuid::createUuid(), document.title, {99}},
                           AskSource{QUuid::createUuid(), QStringLiteral("Annexure P-4"), {5, 1}},
                           AskSource{QUuid::createUuid(), QString(), {}}}};
        // Written under this account and projectId, the space the sheet's controller is expected
        // to report.
        ChatFile::write(*ChatFile::path(documents(), account, projectId), {answer});
    }

    QList<QToolButton*> chips(ReaderDetail& detail) {
        auto* sheet = qobject_cast<AskCaseView*>(detail.askSheet());
        // Gives an empty list when the sheet is not a case view, such as the sign-in notice.
        return sheet ? sheet->rows().first()->findChildren<QToolButton*>(QStringLiteral("sourceChip"))
                     : QList<QToolButton*>();
    }

    const QString account = QStringLiteral("local");
    AskControllerCache cache{documents(), account};
    QUuid annexure;
    QList<QPair<QUuid, WorkspaceAnchor>> openedElsewhere;
};

TEST_F(ReaderAskSheetTest, WithoutABackendTheAskButtonShowsTheSignInNotice) {
    auto detail = pane(std::nullopt);
    detail->findChild<FloatingAIButton*>("askButton")->click();
    ASSERT_TRUE(qobject_cast<AskSignInSheet*>(detail->askSheet()));
    // Showing the notice counts as asking; accepting it ends the asking state.
    EXPECT_TRUE(detail->model().isAsking());
    detail->askSheet()->accept();
    EXPECT_FALSE(detail->model().isAsking());
}

TEST_F(ReaderAskSheetTest, CitedSourcesCloseTheSheetAndOpenTheirPage) {
    seedChat();
    auto detail = pane(BackendContext(QUrl(QStringLiteral("http://127.0.0.1:9")), noToken()));
    detail->findChild<FloatingAIButton*>("askButton")->click();
    auto* sheet = qobject_cast<AskCaseView*>(detail->askSheet());
    ASSERT_TRUE(sheet);
    // The case title passed to the model is empty, so the sheet's title falls back to the
    // document's title.
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Ask about ") + document.title); // the case title is empty
    EXPECT_EQ(sheet->controller()->spaceId(), projectId);
    ASSERT_EQ(chips(*detail).size(), 3);

    // Page 99 of a two-page document: its last page.
    chips(*detail)[0]->click();
    // A chip for the open document closes the sheet and sets a page-only nav target: page 99 is
    // clamped to index 1, and no rect is set.
    EXPECT_FALSE(detail->model().isAsking());
    ASSERT_TRUE(detail->model().navTarget());
    EXPECT_EQ(detail->model().navTarget()->pageIndex, 1);
    EXPECT_FALSE(detail->model().navTarget()->rect);
    // The sheet goes away asynchronously, so the test waits for it before clicking ask again.
    EXPECT_TRUE(waitUntil([&] { return !detail->askSheet(); }));

    // Another document: the exact title wins over an earlier containing one; page 5 is index 4.
    detail->findChild<FloatingAIButton*>("askButton")->click();
    chips(*detail)[1]->click();
    // Another document is reached through openDocumentRequested, not through the model's nav
    // target.
    ASSERT_EQ(openedElsewhere.size(), 1);
    EXPECT_EQ(openedElsewhere[0].first, annexure);
    EXPECT_EQ(openedElsewhere[0].second.pageIndex, 4);
    EXPECT_TRUE(openedElsewhere[0].second.quads.isEmpty());

    // An empty name matches nothing.
    EXPECT_TRUE(waitUntil([&] { return !detail->askSheet(); }));
    // Kept so the empty-name chip can be shown to leave the nav target as it was, as well as
    // opening nothing.
    const auto before = detail->model().navTarget();
    detail->findChild<FloatingAIButton*>("askButton")->click();
    chips(*detail)[2]->click();
    EXPECT_EQ(openedElsewhere.size(), 1);
    EXPECT_EQ(detail->model().navTarget(), before);
}

} // namespace
