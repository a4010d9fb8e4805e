/*
 * Tests the account-deletion sheet against the standin server fixture, checking it while it loads,
 * while it deletes, on failure and on success. The open helper builds each DeleteAccountView with
 * a deletion callback. That callback counts its calls and records whether the sheet was still
 * visible when it ran. signedIn gives a backend whose token provider always yields the same owner
 * token. Fault rules hold or refuse chosen requests, so the loading and deleting states can be
 * checked mid-flight. TearDown destroys the sheet, then clears cached connections and restores the
 * Light appearance before the fixture's own teardown.
 */
#include "account/DeleteAccountView.h"

#include "AsyncTest.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "Screenshots.h"
#include "StandinFixture.h"
#include "appearance/WindowAppearance.h"
#include "core/ApiRequestFrame.h"
#include "widgets/FlatButton.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using standin::FaultRule;

// Each call of the provider starts a coroutine that completes at once with the captured token; a
// nullopt token gives a provider that yields nullopt.
TokenProvider fixedToken(std::optional<QString> token) {
    return [token] {
        // The token goes in as a parameter, not a capture, so it is copied into the coroutine
        // frame and does not depend on this temporary lambda outliving the task.
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

void savePng(QWidget& widget, const QString& name) {
    saveScreenshot(widget, name);
}

class DeleteAccountViewTest : public StandinFixture {
protected:
    // The sheet goes first, while the fixture's server still exists; Light is restored so a Dark
    // test does not change how the next test renders.
    void TearDown() override {
        sheet.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        StandinFixture::TearDown();
    }

    DeleteAccountView& open(std::optional<BackendContext> backend) {
        // The callback reads sheet->isVisible() at the moment it runs, which lets the
        // accepted-deletion test prove that the sheet hid before the caller was told.
        sheet = std::make_unique<DeleteAccountView>(std::move(backend), [this] {
            ++deletedCalls;
            sheetVisibleWhenDeleted = sheet->isVisible();
        });
        sheet->show();
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns
        // a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    // The token is for the same owner whose library the summary test seeds.
    BackendContext signedIn() {
        return BackendContext(baseUrl(), fixedToken(token(QStringLiteral("owner-9"))));
    }

    std::unique_ptr<DeleteAccountView> sheet;
    int deletedCalls = 0;
    // Starts true, so the check that the sheet was hidden passes only if the callback actually ran
    // while the sheet was hidden.
    bool sheetVisibleWhenDeleted = true;
};

TEST_F(DeleteAccountViewTest, TheSummaryLoadsOnceShownAndListsTheCountsInOrder) {
    standin::LibraryStore& library = server().context().library();
    library.createSpace(QStringLiteral("owner-9"), standin::SpaceSeed{});
    const qint64 caseId = library.createCase(QStringLiteral("owner-9"), standin::CaseSeed{});
    library.addCaseFile(QStringLiteral("owner-9"), caseId, standin::CaseFileSeed{});
    // Holding the summary request keeps the controller loading until the release below, so the
    // "Checking…" state and the disabled button can be checked and captured.
    const int hold = server().context().faults().add(
        FaultRule::hold(QStringLiteral("GET"), QStringLiteral("/api/reader/account/summary")));

    DeleteAccountView& view = open(signedIn());
    EXPECT_TRUE(view.controller()->loading());
    EXPECT_TRUE(view.summaryTexts().contains(QStringLiteral("Checking…")));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Delete Account"));
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    savePng(view, QStringLiteral("delete-account-loading"));

    server().context().faults().release(hold);
    ASSERT_TRUE(waitUntil([&] { return !view.controller()->loading(); }));
    // Labels alternate with their counts in display order; each count is 1 from the single space,
    // case and file seeded above, followed by one closing sentence.
    const QStringList expected = {
        QStringLiteral("Documents"),
        QStringLiteral("1"),
        QStringLiteral("Files in storage"),
        QStringLiteral("1"),
        QStringLiteral("Projects"),
        QStringLiteral("1"),
        QStringLiteral("Cases in your diary"),
        QStringLiteral("1"),
        QStringLiteral(
            "Along with your highlights, comments, notes, Briefs, clients, invoices and team members.")};
    EXPECT_EQ(view.summaryTexts(), expected);
    savePng(view, QStringLiteral("delete-account-summary"));
}

TEST_F(DeleteAccountViewTest, WithoutABackendTheSummaryIsUnavailableAtOnceAndTheButtonDoesNothing) {
    DeleteAccountView& view = open(std::nullopt);
    EXPECT_EQ(view.summaryTexts(),
              QStringList{QStringLiteral("Couldn't load a summary. Deletion will still remove everything.")});
    // Typed in lower case; the field shows capitals, and that is enough to enable the button.
    QTest::keyClicks(view.confirmationField(), QStringLiteral("delete"));
    EXPECT_EQ(view.confirmationField()->text(), QStringLiteral("DELETE")) << "typed as capitals";
    ASSERT_TRUE(view.deleteButton()->isEnabled());
    // With no backend the click starts nothing: no deletion, no error, no callback and no request
    // reaches the server.
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(view.controller()->deleting());
    EXPECT_TRUE(view.shownError().isEmpty());
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(deletedCalls, 0);
    EXPECT_TRUE(requests().empty());
    savePng(view, QStringLiteral("delete-account-unavailable"));
}

TEST_F(DeleteAccountViewTest, WhileDeletingTheSheetCannotBeClosedButTheFieldStaysEditable) {
    // The 500 reply waits until it is released, so the sheet stays in its deleting state for as
    // long as the test needs.
    const int refusal = server().context().faults().add(
        FaultRule::reply(QStringLiteral("DELETE"), QStringLiteral("/api/reader/account"), 500,
                         "Internal error", "text/plain")
            .untilReleased());
    DeleteAccountView& view = open(signedIn());
    ASSERT_TRUE(waitUntil([&] { return !view.controller()->loading(); }));
    QTest::keyClicks(view.confirmationField(), QStringLiteral("DELETE"));
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(view.controller()->deleting());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    EXPECT_TRUE(view.confirmationField()->isEnabled());
    savePng(view, QStringLiteral("delete-account-deleting"));

    // Both Escape and an explicit close are tried while the request is pending.
    QTest::keyClick(&view, Qt::Key_Escape);
    view.close();
    EXPECT_TRUE(view.isVisible()) << "Escape and the window's close do nothing while deleting";

    // Waits until the server really holds the DELETE, so that the release below applies to this
    // request.
    ASSERT_TRUE(waitUntil([&] { return server().context().faults().held(refusal) == 1; }));
    EXPECT_TRUE(view.controller()->deleting());
    server().context().faults().release(refusal);
    ASSERT_TRUE(waitUntil([&] { return !view.controller()->deleting(); }));
    EXPECT_EQ(view.shownError(),
              QStringLiteral("The server refused the request. Your account has NOT been deleted."));
    EXPECT_TRUE(view.cancelButton()->isEnabled());
    EXPECT_TRUE(view.deleteButton()->isEnabled());
    EXPECT_EQ(view.confirmationField()->text(), QStringLiteral("DELETE"));
    EXPECT_EQ(deletedCalls, 0);
    savePng(view, QStringLiteral("delete-account-error"));

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible()) << "Escape cancels once nothing runs";
}

TEST_F(DeleteAccountViewTest, AnAcceptedDeletionClosesTheSheetBeforeTellingTheCallerOnce) {
    DeleteAccountView& view = open(signedIn());
    // Leading spaces and lower case still count as the confirmation, since the deletion goes
    // ahead.
    QTest::keyClicks(view.confirmationField(), QStringLiteral("  delete"));
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return deletedCalls > 0 && !view.controller()->deleting(); }));
    // Flushes anything still queued, so that a second call of the callback would show up in the
    // count.
    QCoreApplication::processEvents(); // whatever was still queued
    EXPECT_EQ(deletedCalls, 1);
    EXPECT_FALSE(sheetVisibleWhenDeleted);
    EXPECT_EQ(view.result(), QDialog::Accepted);
}

TEST_F(DeleteAccountViewTest, TheDarkLookRenders) {
    WindowAppearance::apply(AppearanceMode::Dark, nullptr);
    DeleteAccountView& view = open(std::nullopt);
    QTest::keyClicks(view.confirmationField(), QStringLiteral("DELETE"));
    savePng(view, QStringLiteral("delete-account-dark"));
    EXPECT_TRUE(AdaptiveColor::isDark(view.palette()));
}

} // namespace
