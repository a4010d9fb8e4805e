#include "assistant/AskCaseView.h"

#include "AsyncTest.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "PdfMaker.h"
#include "Screenshots.h"
#include "StandinFixture.h"
#include "appearance/WindowAppearance.h"
#include "assistant/AskControllerCache.h"
#include "assistant/AskInputField.h"
#include "assistant/AskMessageRow.h"
#include "assistant/AskSourceTarget.h"
#include "widgets/FlatButton.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Gives the view a fixed token: each call of the provider starts a fresh coroutine that completes
// at once with the captured value, with no waiting.
TokenProvider viewToken(std::optional<QString> token) {
    return [token] {
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

class AskCaseViewTest : public StandinFixture {
protected:
    // The FIR's date (11 January) differs from the upload's (12 January), so a test can tell which
    // document an answer drew on: asking cites the upload's date and the second quick action cites
    // the FIR's. The first test expects the answer's chip to cite pages 1 and 2 of this upload.
    void SetUp() override {
        StandinFixture::SetUp();
        auto& library = server().library();
        standin::SpaceSeed space;
        space.cnr = cnr;
        const qint64 caseId =
            library.createCase(user, standin::CaseSeed{QStringLiteral("Sharma v. State"), cnr});
        standin::CaseFileSeed fir;
        fir.displayName = QStringLiteral("FIR");
        fir.bytes = standin::makePdf(
            QStringLiteral("FIR"), {QStringLiteral("The accused was arrested on 11 January 2024 at Marol.")});
        library.addCaseFile(user, caseId, fir);
        spaceId = QUuid::fromString(library.createSpace(user, space));
        standin::UploadSeed upload;
        upload.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        upload.title = QStringLiteral("Bail Application");
        upload.bytes = standin::makePdf(
            QStringLiteral("BAIL APPLICATION"),
            {QStringLiteral("The Applicant was arrested on 12 January 2024 by the MIDC police."),
             QStringLiteral("\f"),
             QStringLiteral("The co-accused has been enlarged on bail; the Applicant claims parity.")});
        library.addUpload(user, spaceId.toString(QUuid::WithoutBraces), upload);
    }
    // Puts the look back to Light because one test switches to Dark, and that should not carry
    // into the next test.
    void TearDown() override {
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        StandinFixture::TearDown();
    }

    // Each call builds a new view on the shared cache, so reopening after a reset shows the
    // earlier chat. Pass std::nullopt for a view with no linked case. The open-source callback
    // records each (document name, page) pair in opened for the chip tests.
    std::unique_ptr<AskCaseView> open(std::optional<QString> caseNumber) {
        auto view = std::make_unique<AskCaseView>(cache, BackendContext(baseUrl(), viewToken(token(user))),
                                                  spaceId, caseNumber, QStringLiteral("Sharma v. State"),
                                                  [this](const QString& name, int page) {
                                                      opened.append({name, page});
                                                  });
        view->show();
        return view;
    }

    const QString user = QStringLiteral("advocate-3");
    const QString cnr = QStringLiteral("MHHC010011112024");
    QUuid spaceId;
    // Must be declared before cache, because members are built in declaration order and the cache
    // is built from this directory's path.
    QTemporaryDir documents;
    AskControllerCache cache{documents.path(), user};
    QList<QPair<QString, int>> opened;
};

TEST_F(AskCaseViewTest, AskingStreamsAnAnswerWhoseSourcesOpenTheirPage) {
    auto view = open(cnr);
    saveScreenshot(*view, QStringLiteral("ask-empty"));
    // With an empty field and no chat there is nothing to clear and nothing to send.
    EXPECT_FALSE(view->clearButton()->isEnabled());
    EXPECT_FALSE(view->sendButton()->isEnabled());
    view->inputField()->setPlainText(QStringLiteral(" \t "));
    EXPECT_FALSE(view->sendButton()->isEnabled());
    // Only line breaks: the button looks enabled, and pressing it sends nothing.
    view->inputField()->setPlainText(QStringLiteral("\n\n"));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    view->sendButton()->click();
    // Nothing went to the controller, and the field keeps its line breaks rather than being
    // emptied.
    EXPECT_TRUE(view->controller()->messages().isEmpty());
    EXPECT_EQ(view->inputField()->toPlainText(), QStringLiteral("\n\n"));

    view->inputField()->setPlainText(QStringLiteral("  When was the Applicant arrested?\n"));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    // Return sends. The stored question is trimmed, as checked below once the answer lands.
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    EXPECT_TRUE(view->inputField()->toPlainText().isEmpty());
    // Row 0 is the question and row 1 is the answer still loading, which shows a spinner.
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_TRUE(view->rows()[1]->showsSpinner());
    // While the controller is busy, the view refuses a new question and the grill action.
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_FALSE(view->grillButton()->isEnabled());
    saveScreenshot(*view, QStringLiteral("ask-streaming"));

    // Submitting while it streams leaves the text in the field.
    view->inputField()->setPlainText(QStringLiteral("next"));
    view->send();
    EXPECT_EQ(view->inputField()->toPlainText(), QStringLiteral("next"));

    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    EXPECT_EQ(view->controller()->messages()[0].text, QStringLiteral("When was the Applicant arrested?"));
    EXPECT_FALSE(view->rows()[1]->showsSpinner());
    EXPECT_TRUE(view->rows()[1]->shownText().contains(QStringLiteral("12 January 2024")));
    view->inputField()->clear();
    saveScreenshot(*view, QStringLiteral("ask-answered"));

    // The chip's label comes from AskSourceTarget::label: "[1]" for the first source, then the
    // title and the pages cited.
    auto* chip = view->rows()[1]->findChild<QToolButton*>(QStringLiteral("sourceChip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("[1] Bail Application · p.1,2"));
    chip->click();
    ASSERT_EQ(opened.size(), 1);
    // The chip cites pages 1 and 2, and clicking it opens the first of them.
    EXPECT_EQ(opened[0], (QPair<QString, int>{QStringLiteral("Bail Application"), 1}));

    // Reopening shows the same chat from the cached controller.
    view.reset();
    auto again = open(cnr);
    EXPECT_EQ(again->rows().size(), 2);
    // The reopened view has rows again, so clear is enabled, unlike the empty view at the start.
    EXPECT_TRUE(again->clearButton()->isEnabled());
}

TEST_F(AskCaseViewTest, QuickActionsShowOnlyForALinkedCase) {
    auto unlinked = open(std::nullopt);
    // With no case number, the grill button still shows but every case quick action is hidden.
    EXPECT_TRUE(unlinked->grillButton()->isVisible());
    for (FlatButton* chip : unlinked->actionChips())
        EXPECT_FALSE(chip->isVisible());
    unlinked.reset();

    // An empty string is still a case number: only std::nullopt counts as unlinked.
    auto linked = open(QString(""));
    for (FlatButton* chip : linked->actionChips())
        EXPECT_TRUE(chip->isVisible());
    linked.reset();

    auto view = open(cnr);
    view->actionChips()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    // The second quick action answers from the case's FIR, so it carries the FIR's date rather
    // than the upload's.
    EXPECT_TRUE(view->rows().last()->shownText().contains(QStringLiteral("11 January 2024")));
    saveScreenshot(*view, QStringLiteral("ask-quick-action"));

    view->grillButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    EXPECT_TRUE(view->rows().last()->shownText().contains(QStringLiteral("How do you meet this?")));
    saveScreenshot(*view, QStringLiteral("ask-grill"));

    WindowAppearance::apply(AppearanceMode::Dark, nullptr);
    saveScreenshot(*view, QStringLiteral("ask-dark"));
}

TEST_F(AskCaseViewTest, AFinishedEmptyAnswerShowsAPlaceholderAndFailuresShowInTheBubble) {
    // The summary endpoint succeeds with an empty summary, and the ask endpoint fails with an HTML
    // 502, which lets one test cover both cases.
    server().faults().add(standin::FaultRule::reply("POST", "/api/case-intelligence/summary", 200,
                                                    R"({"success":true,"summary":""})"));
    server().faults().add(
        standin::FaultRule::reply("POST", "/api/reader/ask", 502, "<html>down</html>", "text/html"));
    auto view = open(cnr);
    // The first quick action gets the empty summary. A finished but empty answer shows the fixed
    // placeholder text instead of a spinner that never stops.
    view->actionChips()[0]->click();
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    EXPECT_FALSE(view->rows().last()->showsSpinner());
    EXPECT_EQ(view->rows().last()->shownText(), QString::fromUtf8(AskMessageRow::kEmptyAnswer));

    view->inputField()->setPlainText(QStringLiteral("parity"));
    view->send();
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    // This failure is a server reply, so it is kept as the answer bubble's text, status included.
    // The unreachable-server test shows a failure outside the chat instead.
    EXPECT_TRUE(view->rows().last()->shownText().contains(QStringLiteral("(502)")));
    saveScreenshot(*view, QStringLiteral("ask-error"));

    // After a restart the empty answer is still no spinner. A restart ends the first controller, whose end
    // waits for its chat writes on their way; a second one made beside it would read the file before they
    // land.
    const std::weak_ptr<AskController> before = view->controller();
    view.reset();
    cache.clear();
    ASSERT_TRUE(before.expired()) << "the first controller outlived its cache";
    AskControllerCache fresh(documents.path(), user);
    AskCaseView reopened(fresh, BackendContext(baseUrl(), viewToken(token(user))), spaceId, cnr,
                         QStringLiteral("Sharma"), nullptr);
    // Four rows are two exchanges: the empty summary and the 502 failure were both kept in the
    // chat.
    ASSERT_EQ(reopened.rows().size(), 4);
    EXPECT_FALSE(reopened.rows()[1]->showsSpinner());
}

// documentIndex prefers an exact title, then a title that contains the name, then a title that the
// name contains. It is case sensitive and matches nothing for an empty name. pageIndex turns a
// 1-based page into a 0-based index clamped to the document: 99 of 10 pages gives 9. A page count
// of 0 sets no upper limit, so 7 gives 6. label numbers sources from 1 and leaves out the page
// part when no pages are cited.
TEST(AskSourceTarget, FindsTheDocumentAndHoldsThePageToIt) {
    const QList<QString> titles{QStringLiteral(""), QStringLiteral("Bail Application (annexed)"),
                                QStringLiteral("Bail Application"), QStringLiteral("FIR")};
    const struct {
        const char* name;
        std::optional<qsizetype> index;
    } cases[] = {
        {"Bail Application", 2},   // exact beats an earlier containing title
        {"Application", 1},        // part of a longer title
        {"FIR — C.R. No. 245", 3}, // holds a whole shorter title
        {"fir", std::nullopt},     // letter case counts
        {"", std::nullopt},        // an empty name matches nothing
        {"Unknown", std::nullopt}, // and the empty title is never contained
    };
    for (const auto& c : cases)
        EXPECT_EQ(AskSourceTarget::documentIndex(titles, QString::fromUtf8(c.name)), c.index) << c.name;

    EXPECT_EQ(AskSourceTarget::pageIndex(1, 10), 0);
    EXPECT_EQ(AskSourceTarget::pageIndex(0, 10), 0);
    EXPECT_EQ(AskSourceTarget::pageIndex(-4, 10), 0);
    EXPECT_EQ(AskSourceTarget::pageIndex(5, 10), 4);
    EXPECT_EQ(AskSourceTarget::pageIndex(99, 10), 9);
    EXPECT_EQ(AskSourceTarget::pageIndex(7, 0), 6);

    EXPECT_EQ(AskSourceTarget::label(0, QStringLiteral("FIR"), {12, 3}), QStringLiteral("[1] FIR · p.12,3"));
    EXPECT_EQ(AskSourceTarget::label(1, QStringLiteral("Order"), {}), QStringLiteral("[2] Order"));
}

// No server: the question leaves the chat and the sheet says what happened in the error colour,
// with "Try again" beside it.
TEST_F(AskCaseViewTest, AServerThatCannotBeReachedIsSaidBesideTheChatWithTryAgain) {
    // Built directly rather than through open(), with a base URL the request cannot reach, so the
    // failure is a connection failure.
    auto view = std::make_unique<AskCaseView>(
        cache, BackendContext(QUrl(QStringLiteral("http://127.0.0.1:9")), viewToken(token(user))), spaceId,
        cnr, QStringLiteral("Sharma v. State"), [](const QString&, int) {});
    view->show();
    EXPECT_FALSE(view->failureRow()->isVisible());
    view->inputField()->setPlainText(QStringLiteral("When was he arrested?"));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    // A connection failure takes the question back out of the chat instead of storing an error
    // row.
    EXPECT_TRUE(view->rows().isEmpty()) << "no failure stored as an answer";
    ASSERT_TRUE(view->failureRow()->isVisible());
    EXPECT_EQ(view->failureLabel()->text(),
              QStringLiteral("Can't reach the server. Check your connection, then try again."));
    // The label's text colour is compared with the system red worked out from the view's own
    // palette, so the check holds in either look.
    EXPECT_EQ(view->failureLabel()->palette().color(QPalette::WindowText),
              AdaptiveColor::systemRed(view->palette()));
    EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Try again"));
    saveScreenshot(*view, QStringLiteral("ask-unreachable"));

    // Points the same controller at the working server before retrying. Two rows prove the retried
    // question went out again and was answered.
    view->controller()->setContext(BackendContext(baseUrl(), viewToken(token(user))));
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy() && view->rows().size() == 2; }));
    EXPECT_FALSE(view->failureRow()->isVisible());
}

// The send button's arrow and an answer's source chips (text and symbol) read in both looks: in the
// dark look they were dark grey and the theme's dark arrow on the dark sheet.
TEST_F(AskCaseViewTest, TheSendButtonAndSourceChipsReadInBothLooks) {
    {
        // This first view exists only to leave an answered chat in the cache. It is closed at the
        // end of the block, and each look below reopens the chat from the cache.
        auto view = open(cnr);
        view->inputField()->setPlainText(QStringLiteral("When was the Applicant arrested?"));
        view->send();
        ASSERT_TRUE(waitUntil([&] { return !view->controller()->busy(); }));
    }
    for (const AppearanceMode mode : {AppearanceMode::Light, AppearanceMode::Dark}) {
        const char* name = mode == AppearanceMode::Dark ? "dark" : "light";
        WindowAppearance::apply(mode, nullptr);
        auto view = open(cnr);
        // A fixed size keeps the screenshots and the sampled pixels the same from run to run.
        view->resize(520, 640);
        view->inputField()->setPlainText(QStringLiteral("And the co-accused?"));
        ASSERT_TRUE(view->sendButton()->isEnabled());
        saveScreenshot(*view, QStringLiteral("ask-answered-") + QLatin1String(name));

        // Non-text parts like the arrow need 3:1 against what is drawn behind them, and the chip's
        // text needs 4.5:1.
        const DrawnContrast send = drawnContrast(*view, *view->sendButton());
        EXPECT_GE(send.ratio, 3.0) << name << " send: " << send;

        ASSERT_GE(view->rows().size(), 2) << name;
        auto* chip = view->rows()[1]->findChild<QToolButton*>(QStringLiteral("sourceChip"));
        ASSERT_TRUE(chip) << name;
        const DrawnContrast text = drawnContrast(*view, *chip);
        EXPECT_GE(text.ratio, 4.5) << name << " chip: " << text;
        // The chip's symbol, in the colour it is drawn in, on the chip's ground.
        const QImage symbol = chip->icon().pixmap(chip->iconSize()).toImage();
        // Takes the icon's most opaque pixel as its ink, so the anti-aliased edges do not water
        // down the colour that is measured.
        QColor ink;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                if (!ink.isValid() || symbol.pixelColor(x, y).alpha() > ink.alpha())
                    ink = symbol.pixelColor(x, y);
        ASSERT_TRUE(ink.isValid() && ink.alpha() > 200) << name;
        // The ink is made fully opaque before it is compared with the chip's background.
        ink.setAlpha(255);
        EXPECT_GE(contrastRatio(ink, text.background), 3.0)
            << name << " chip symbol " << ink.name().toStdString() << " on "
            << text.background.name().toStdString();
    }
}

} // namespace
