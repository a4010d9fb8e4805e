/*
 * Widget tests for the Acts search screen, run against the standin server set up by
 * ActsStandinTest. The show helper builds an ActsSearchView whose options count save and done
 * callbacks and share a ManualClock, so toast time-outs are advanced by hand instead of waited
 * for. waitIdle polls until the controller is not searching, not loading an Act and not loading
 * the major Acts, then flushes pending events. search, chooseScope and click drive the screen the
 * way a user would. The tests then read pane pages, row texts, index row counts and toast text,
 * inject faults to cause failures, and save screenshots. ActsHost's signed-out notice is tested on
 * its own.
 */
#include "acts/ActsSearchView.h"

#include "../../controllers/acts/ActsTestSupport.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "Screenshots.h"
#include "acts/ActsIndexList.h"
#include "acts/ActsReaderPane.h"
#include "acts/ActsResultsPane.h"
#include "acts/ActsRows.h"
#include "acts/ActsTexts.h"
#include "acts/FlowSuggestions.h"
#include "appearance/WindowAppearance.h"
#include "core/ApiRequestFrame.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>

namespace {

using namespace standin;

class ActsSearchViewTest : public ActsStandinTest {
protected:
    void SetUp() override {
        ActsStandinTest::SetUp();
        // Icons are installed before any view is built, and each test starts in the Light
        // appearance.
        SystemIcons::install();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
    }
    void TearDown() override {
        // The view is destroyed before the base teardown.
        view.reset();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        ActsStandinTest::TearDown();
    }

    // A nullopt project leaves the screen with no save target; withSave false leaves
    // showSaveAction at its default, and the test of a toolbar without a save button relies on
    // that.
    ActsSearchView& show(std::optional<QUuid> project = std::nullopt, bool withSave = true) {
        ActsScreenOptions options;
        options.saveTargetProject = project;
        options.onDidSave = [this] {
            ++didSave;
        };
        if (withSave)
            options.showSaveAction = true;
        options.onDone = [this] {
            ++done;
        };
        options.clock = clock;
        // Each call replaces any earlier view, which is how a test rebuilds the screen with other
        // options.
        view = std::make_unique<ActsSearchView>(makeController(), std::move(options));
        // A fixed window size keeps screenshots and layout checks comparable from run to run.
        view->resize(1280, 800);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    ActsResultsPane& results() { return view->resultsPane(); }
    ActsReaderPane& reader() { return view->readerPane(); }
    void waitIdle() {
        ASSERT_TRUE(waitUntil([this] {
            const ActsController& c = view->controller();
            // All three activities must be finished; one finished load can start another, for
            // example the major Acts followed by a search.
            return !c.searching() && !c.loadingAct() && !c.loadingMajor();
        }));
        // Lets UI updates that were queued behind the last state change land before the test
        // asserts on them.
        QCoreApplication::processEvents();
    }
    void search(const QString& text) {
        // Clearing first makes the typed text replace the old query instead of adding to it;
        // Return submits the search.
        view->searchField().clear();
        QTest::keyClicks(&view->searchField(), text);
        QTest::keyClick(&view->searchField(), Qt::Key_Return);
        waitIdle();
    }
    // Chooses a scope as a click on its segment does.
    void chooseScope(ActsController::Scope scope) {
        const auto segments = view->scopePicker().findChildren<QAbstractButton*>();
        // Assumes the picker's segment buttons follow the order of allScopes, so the index of the
        // scope there picks its button; Central, for example, is segment 1.
        click(*segments.at(ActsController::allScopes().indexOf(scope)));
    }
    // Clicks at the centre of the widget, which is where a button or row reacts.
    void click(QWidget& widget) { QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center()); }
    // A major-Acts load that failed (a time-out on a starved machine) fails the test instead of aborting it.
    void clickMajorRow(int row) {
        ASSERT_GT(results().majorRows().size(), row);
        click(*results().majorRows().at(row));
    }
    void png(const QString& name) { saveScreenshot(*view, name); }

    std::unique_ptr<ActsSearchView> view;
    // One clock is shared with every view built by show, so advancing it drives the toast
    // time-outs.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    int didSave = 0;
    int done = 0;
};

TEST_F(ActsSearchViewTest, StartsWithTheMajorActsAndSuggestions) {
    show();
    waitIdle();
    EXPECT_EQ(results().page(), ActsResultsPane::Page::MajorActs);
    EXPECT_EQ(reader().page(), ActsReaderPane::Page::NoAct);
    const auto rows = results().majorRows();
    ASSERT_GE(rows.size(), 5);
    // Only the first row shows a section count; the fifth row, an Act without sections, shows just
    // its title and number.
    EXPECT_EQ(rows.at(0)->shownTexts(),
              (QStringList{"Indian Penal Code", "Act No. 45 of 1860", "· 7 sections"}));
    EXPECT_EQ(rows.at(4)->shownTexts(),
              (QStringList{"Sample Repealing and Amending Act, 2019", "Act No. 31 of 2019"}));
    // The search button stays disabled while the field is empty.
    EXPECT_FALSE(view->searchButton().isEnabled());
    EXPECT_EQ(view->scopePicker().currentIndex(), 1); // Central
    EXPECT_EQ(view->searchSideWidth(), 380);
    png("acts-major-acts");

    // The back button reports through onDone once.
    click(view->backButton());
    EXPECT_EQ(done, 1);
}

TEST_F(ActsSearchViewTest, ASuggestionSearchesAndListsItsHits) {
    show();
    waitIdle();
    auto* suggestions = results().findChild<FlowSuggestions*>();
    ASSERT_TRUE(suggestions);
    click(*suggestions->chips().at(3)); // "section 482"
    EXPECT_EQ(view->searchField().text(), "section 482");
    waitIdle();
    ASSERT_EQ(results().page(), ActsResultsPane::Page::Results);
    const auto rows = results().hitRows();
    ASSERT_EQ(rows.size(), 2); // the Code's section and a sample bye-law numbered 482
    EXPECT_EQ(results().summaryText(), "2 provisions · Central Acts");
    // The row is found by Act id because the test does not rely on the order of the two hits.
    const auto code = std::find_if(rows.begin(), rows.end(), [](ActHitRow* row) {
        return row->hit().actid == StatuteIds::kCriminalProcedure;
    });
    ASSERT_NE(code, rows.end());
    EXPECT_EQ((*code)->shownTexts().mid(0, 4),
              (QStringList{"CENTRAL", "1974", "Code of Criminal Procedure, 1973",
                           "Section 482 — Saving of inherent powers of High Court"}));

    chooseScope(ActsController::Scope::All); // searches again with the field's text
    waitIdle();
    // Only the scope part of the summary changes; the same two provisions match.
    EXPECT_EQ(results().summaryText(), "2 provisions · Central + State");
    search(QStringLiteral("rent"));
    EXPECT_GE(results().hitRows().size(), 3);
    png("acts-search-results");

    search(QStringLiteral("zzzqqq"));
    EXPECT_EQ(results().page(), ActsResultsPane::Page::NoResults);
    EXPECT_EQ(results().noResults().title(), "No Acts found");
    EXPECT_EQ(results().noResults().description(), "No provisions matched “zzzqqq”.");
    png("acts-no-results");
}

TEST_F(ActsSearchViewTest, AnOpenActShowsItsHeaderIndexAndSection) {
    // The id of the created space becomes the save target, so saving later succeeds.
    const QString space = server().library().createSpace(userId, SpaceSeed{});
    show(QUuid(space));
    chooseScope(ActsController::Scope::All);
    search(QStringLiteral("eviction"));
    ASSERT_FALSE(results().hitRows().isEmpty());
    ActHitRow* row = results().hitRows().first();
    click(*row);
    waitIdle();
    EXPECT_TRUE(row->isSelected());
    ASSERT_EQ(reader().page(), ActsReaderPane::Page::Act);
    EXPECT_EQ(reader().badgeText(), "STATE · MAHARASHTRA");
    EXPECT_EQ(reader().headerTitle(), "Maharashtra Rent Control Act, 1999");
    EXPECT_EQ(reader().headerFacts(), "Act No. 18 of 2000 · Maharashtra · 5 sections");
    // The Act opens at the section the hit points to, the third of its five.
    EXPECT_EQ(reader().positionText(), "3 of 5");
    EXPECT_TRUE(reader().shownSectionText().startsWith("12A. Eviction for non-payment of rent\n"));
    EXPECT_TRUE(reader().previousButton().isEnabled());
    EXPECT_TRUE(reader().nextButton().isEnabled());
    png("acts-act-open");

    // The filter narrows the index; the section shown stays.
    reader().filterField().setFocus();
    QTest::keyClicks(&reader().filterField(), QStringLiteral("posses"));
    // "posses" matches two of the five index entries, and the position text still reads 3 of 5.
    EXPECT_EQ(reader().indexView().model()->rowCount(), 2);
    EXPECT_EQ(reader().matchCountText(), "2 matches");
    EXPECT_TRUE(reader().clearFilterButton().isVisible());
    EXPECT_EQ(reader().positionText(), "3 of 5");
    png("acts-act-filter");
    click(reader().clearFilterButton());
    EXPECT_EQ(reader().indexView().model()->rowCount(), 5);
    EXPECT_EQ(reader().matchCountText(), "");
    EXPECT_FALSE(reader().clearFilterButton().isVisible());

    // Clicking an index row shows that section; stepping walks to the ends.
    ActsIndexView& index = reader().indexView();
    // Row 4 is the last section, so the next button turns off there.
    QTest::mouseClick(index.viewport(), Qt::LeftButton, {},
                      index.visualRect(index.model()->index(4, 0)).center());
    EXPECT_EQ(reader().positionText(), "5 of 5");
    EXPECT_FALSE(reader().nextButton().isEnabled());
    click(reader().previousButton());
    EXPECT_EQ(reader().positionText(), "4 of 5");

    // Hiding the index keeps the filter for when it comes back.
    view->controller().setWithinQuery(QStringLiteral("rent"));
    click(reader().indexButton());
    EXPECT_FALSE(reader().indexShown());
    EXPECT_EQ(reader().indexButton().toolTip(), "Show the Act's index");
    png("acts-act-index-hidden");
    click(reader().indexButton());
    EXPECT_TRUE(reader().indexShown());
    EXPECT_EQ(reader().filterField().text(), "rent");

    click(reader().copyCitationButton());
    // The citation uses the section being read, which the steps above moved to s. 13.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s. 13, Maharashtra Rent Control Act, 1999");
    EXPECT_EQ(view->toastText(), "Citation copied");
    png("acts-toast-citation");
    // Two seconds on the manual clock are enough to clear the toast, with no real waiting.
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(view->toastText(), "");

    ASSERT_TRUE(reader().saveButton());
    click(*reader().saveButton());
    // The save runs asynchronously; the toast and callback count are checked only after it ends.
    ASSERT_TRUE(waitUntil([this] { return !view->state().saving(); }));
    EXPECT_EQ(view->toastText(), "Saved to project");
    EXPECT_EQ(didSave, 1);
    png("acts-saved");
}

TEST_F(ActsSearchViewTest, SaveOutcomesShowAsToasts) {
    show(std::nullopt);
    waitIdle();
    clickMajorRow(2);
    waitIdle();
    click(*reader().saveButton());
    // Without a project the save is refused locally, and no request is sent.
    EXPECT_EQ(view->toastText(), "Open a project first");
    EXPECT_TRUE(requestsTo("/api/reader/save-act-section").empty());

    // The screen is rebuilt with a random project, so this save does reach the server.
    view.reset();
    show(QUuid::createUuid());
    waitIdle();
    clickMajorRow(2);
    waitIdle();
    // A 401 "unverified" reply becomes the verify-email toast, and onDidSave is not called.
    server().faults().add(FaultRule::replyError("POST", "/api/reader/save-act-section", 401, "unverified"));
    click(*reader().saveButton());
    ASSERT_TRUE(waitUntil([this] { return !view->state().saving(); }));
    EXPECT_EQ(view->toastText(), ActsController::kVerifyEmail);
    png("acts-save-unverified");
    EXPECT_EQ(didSave, 0);
}

TEST_F(ActsSearchViewTest, WithoutTheSaveActionTheToolbarEndsWithTheCitationButton) {
    show(QUuid::createUuid(), false);
    waitIdle();
    clickMajorRow(0);
    waitIdle();
    EXPECT_EQ(reader().saveButton(), nullptr);
}

TEST_F(ActsSearchViewTest, AnActOfThousandsOfSectionsOpens) {
    show();
    waitIdle();
    clickMajorRow(3);
    waitIdle();
    ASSERT_EQ(reader().page(), ActsReaderPane::Page::Act);
    EXPECT_EQ(reader().indexView().model()->rowCount(), StatuteIds::kByelawSections);
    EXPECT_EQ(reader().positionText(), QStringLiteral("1 of %1").arg(StatuteIds::kByelawSections));
    EXPECT_EQ(reader().headerFacts(),
              QStringLiteral("Act No. 7 of 2021 · %1 sections").arg(StatuteIds::kByelawSections));

    // A row chosen far down the index shows its section, and the index stays where it was scrolled.
    ActsIndexView& index = reader().indexView();
    // Rows are laid out in batches, so a valid rect for the last row means the whole index is laid
    // out.
    const auto laidOut = [&] {
        return index.visualRect(index.model()->index(StatuteIds::kByelawSections - 1, 0)).isValid();
    };
    ASSERT_TRUE(waitUntil(laidOut));
    index.scrollTo(index.model()->index(420, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = index.verticalScrollBar()->value();
    // Picks whatever row sits three quarters of the way down the viewport after row 420 was
    // scrolled to the top, so it lies well past 425.
    const QModelIndex chosen = index.indexAt(QPoint(10, index.viewport()->height() * 3 / 4));
    ASSERT_GT(chosen.row(), 425);
    QTest::mouseClick(index.viewport(), Qt::LeftButton, {}, index.visualRect(chosen).center());
    EXPECT_EQ(reader().positionText(),
              QStringLiteral("%1 of %2").arg(chosen.row() + 1).arg(StatuteIds::kByelawSections));
    // A second layout of the rows would start on the next turns of the event loop.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil(laidOut));
    // Choosing the row must not scroll the list: the same offset, with the chosen row still in
    // view.
    EXPECT_EQ(index.verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(index.viewport()->rect().contains(index.visualRect(chosen).center()));

    // "41" filters out part of the index but still matches more than 100 sections.
    view->controller().setWithinQuery(QStringLiteral("41"));
    EXPECT_TRUE(
        waitUntil([this] { return reader().indexView().model()->rowCount() < StatuteIds::kByelawSections; }));
    EXPECT_GT(reader().indexView().model()->rowCount(), 100);
    png("acts-large-act");
}

// The index follows the section being read: after the next-section button the list's focus ring
// is on the new current row, which is scrolled into view; and every row is as tall as the text it
// draws, with no blank line under it.
TEST_F(ActsSearchViewTest, TheIndexFollowsTheNextSectionButtonAndItsRowsFitTheirText) {
    show();
    waitIdle();
    clickMajorRow(3);
    waitIdle();
    ASSERT_EQ(reader().page(), ActsReaderPane::Page::Act);
    ActsIndexView& index = reader().indexView();
    ASSERT_TRUE(waitUntil([&] { return index.visualRect(index.model()->index(80, 0)).isValid(); }));
    // The list needs focus and a current row for its focus ring to move with the section.
    index.setFocus(Qt::TabFocusReason);
    index.setCurrentIndex(index.model()->index(0, 0));

    // Sixty clicks from section 1 reach section 61, which is row 60 counting from zero.
    for (int step = 0; step < 60; ++step)
        click(reader().nextButton());
    QCoreApplication::processEvents();
    ASSERT_EQ(reader().positionText(), QStringLiteral("61 of %1").arg(StatuteIds::kByelawSections));
    EXPECT_EQ(index.currentIndex().row(), 60) << "the focus ring moved with the section";
    EXPECT_TRUE(index.viewport()->rect().contains(index.visualRect(index.currentIndex())))
        << "the current row is in view";
    // The rest of the rows are laid out in batches on later turns of the event loop.
    ASSERT_TRUE(waitUntil([&] { return index.indexAt(QPoint(10, 10)).isValid(); }));
    png("acts-index-after-next");

    const QFont regular = designFont(12);
    const int lineSpacing = QFontMetrics(regular).lineSpacing();
    for (int row = 40; row < 80; ++row) {
        const QModelIndex at = index.model()->index(row, 0);
        const QRect rect = index.visualRect(at);
        // Removes the row's horizontal padding: 8 + 2 + 8 + 6 = 24 pixels.
        const int textWidth = rect.width() - 8 - 2 - 8 - 6;
        const int lines =
            QFontMetrics(regular)
                .boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, at.data().toString())
                .height() /
            lineSpacing;
        // Height is the wrapped line count, capped at 3, times the line spacing, plus 10; two
        // lines at a spacing of 15 give 40, and five lines still give 3 × 15 + 10 = 55.
        EXPECT_EQ(rect.height(), std::min(lines, 3) * lineSpacing + 10)
            << row << ": " << at.data().toString().toStdString();
    }
}

TEST_F(ActsSearchViewTest, AWholeActShowsItsFirstParagraphsAndTheNote) {
    show();
    chooseScope(ActsController::Scope::All);
    search(QStringLiteral("gazette ordinance"));
    ASSERT_FALSE(results().hitRows().isEmpty());
    // Accepts either a whole-Act label on the first hit or more than one hit, because only
    // reaching the Act is needed.
    EXPECT_TRUE(
        results().hitRows().first()->shownTexts().contains("Whole Act — not yet split into sections") ||
        results().hitRows().size() > 1);
    view->controller().setScope(ActsController::Scope::All);
    ActHit hit;
    hit.actid = StatuteIds::kGazetteOrdinance;
    hit.actTitle = QStringLiteral("Sample Gazette Ordinance, 1950");
    // The hit is built by hand and opened through the state, so the test does not depend on how
    // search ranks its hits.
    view->state().openHit(hit);
    waitIdle();
    ASSERT_TRUE(waitUntil([this] { return reader().sectionTextComplete(); }));
    const QStringList lines = reader().shownSectionText().split(u'\n');
    // The text is a "Text" heading, then kParagraphLimit paragraphs, then the note saying the text
    // stops there.
    ASSERT_EQ(lines.size(), 1 + ActsTexts::kParagraphLimit + 1);
    EXPECT_EQ(lines.first(), "Text");
    EXPECT_EQ(lines.at(ActsTexts::kParagraphLimit),
              "Paragraph 4000 of the sample ordinance, printed as one continuous block.");
    EXPECT_EQ(lines.last(), ActsTexts::paragraphLimitNote());
    png("acts-whole-act");
}

TEST_F(ActsSearchViewTest, AnActThatFailsToLoadSaysSoInTheSectionArea) {
    show();
    waitIdle();
    clickMajorRow(0);
    waitIdle();
    ASSERT_EQ(reader().sectionPage(), ActsReaderPane::SectionPage::Section);
    // An HTML body on a 502 makes parsing fail, and that parse message appears as the description.
    server().faults().add(FaultRule::reply("GET", "/api/acts/acts/" + StatuteIds::kCriminalProcedure, 502,
                                           "<html>Bad gateway</html>", "text/html"));
    clickMajorRow(1);
    waitIdle();
    // The header still shows the chosen row's title even though the Act's text failed.
    EXPECT_EQ(reader().headerTitle(), "Code of Criminal Procedure, 1973");
    EXPECT_EQ(reader().sectionPage(), ActsReaderPane::SectionPage::Unavailable);
    EXPECT_EQ(reader().sectionUnavailable().title(), "Couldn't load this Act");
    EXPECT_EQ(reader().sectionUnavailable().description(), "The reply is not valid JSON: illegal value.");
    png("acts-load-failed");

    clickMajorRow(4); // an Act without sections
    waitIdle();
    EXPECT_EQ(reader().sectionUnavailable().title(), "No text available for this Act");
    EXPECT_EQ(reader().indexView().model()->rowCount(), 0);
}

TEST_F(ActsSearchViewTest, ClosingTheScreenMidRequestIsSafe) {
    show();
    waitIdle();
    const int hold =
        server().faults().add(FaultRule::hold("GET", "/api/acts/acts/" + StatuteIds::kPenalCode));
    clickMajorRow(0);
    view->state().setQuery(QStringLiteral("dowry"));
    view->state().runSearch();
    ASSERT_TRUE(view->controller().loadingAct() && view->controller().searching());
    view.reset();
    server().faults().release(hold);
    // Letting the held replies finish after the view is gone checks that their handlers do not
    // touch the destroyed screen.
    ASSERT_TRUE(waitUntil([this] { return finishedReplies() >= 3; }));
    QCoreApplication::processEvents();
}

TEST_F(ActsSearchViewTest, DarkLook) {
    WindowAppearance::apply(AppearanceMode::Dark, nullptr);
    show();
    waitIdle();
    clickMajorRow(0);
    waitIdle();
    png("acts-act-open-dark");

    // The act's title is light text on a dark ground.
    ASSERT_EQ(reader().page(), ActsReaderPane::Page::Act);
    const QString title = reader().headerTitle();
    const auto labels = view->findChildren<QLabel*>();
    const auto label =
        std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == title; });
    ASSERT_NE(label, labels.end());
    // The title label's drawn pixels are measured: the background must be darker than 90 and the
    // text brighter than 170.
    const DrawnText drawn = drawnText(*view, **label);
    EXPECT_LT(drawn.background, 90);
    EXPECT_GT(drawn.text, 170);
}

} // namespace

#include "acts/ActsHost.h"

namespace {

TEST(ActsHostTest, WithoutABackendItShowsTheSignInNoticeAndGoesBack) {
    int done = 0;
    ActsScreenOptions options;
    options.onDone = [&done] {
        ++done;
    };
    // With no backend the host builds no screen, only a notice whose back button still calls
    // onDone.
    ActsHost host(std::nullopt, std::move(options));
    EXPECT_EQ(host.screen(), nullptr);
    ASSERT_TRUE(host.notice());
    EXPECT_EQ(host.notice()->title(), "Sign in to search Acts");
    host.backButton()->click();
    EXPECT_EQ(done, 1);

    // With any backend, even one with no token, the host builds the screen, starting in the
    // Central scope.
    ActsHost signedIn(BackendContext(QUrl("http://127.0.0.1:9"), actsToken(std::nullopt)),
                      ActsScreenOptions{});
    ASSERT_TRUE(signedIn.screen());
    EXPECT_EQ(signedIn.notice(), nullptr);
    EXPECT_EQ(signedIn.screen()->controller().scope(), ActsController::Scope::Central);
}

// With no server answering, the major Acts and a search say so and offer to try again, instead
// of an empty "MAJOR ACTS" list or "No Acts found".
TEST_F(ActsSearchViewTest, AServerThatCannotBeReachedSaysSoWithTryAgain) {
    ActsScreenOptions options;
    options.clock = clock;
    // A local address where no server answers, with a real token, so each request fails to
    // connect.
    const BackendContext away(QUrl(QStringLiteral("http://127.0.0.1:9")), actsToken(token(userId)));
    // Built directly instead of with show, so the unreachable backend is used.
    view = std::make_unique<ActsSearchView>(std::make_shared<ActsController>(away), std::move(options));
    view->resize(1280, 800);
    view->show();
    waitIdle();
    ContentUnavailableView* major = results().majorFailedView();
    ASSERT_TRUE(major->isVisible());
    EXPECT_EQ(major->title(), QStringLiteral("Can't reach the server"));
    EXPECT_EQ(major->description(), QStringLiteral("Check your connection, then try again."));
    EXPECT_EQ(major->actionButton()->text(), QStringLiteral("Try again"));
    int loads = 0;
    // Connected after the first load has failed; a retry flips loading on and then off, so 2 means
    // exactly one more load.
    QObject::connect(&view->controller(), &ActsController::loadingMajorChanged, [&] { ++loads; });
    click(*major->actionButton());
    waitIdle();
    EXPECT_EQ(loads, 2) << "the load ran again";

    search(QStringLiteral("bail"));
    // A failed search reuses the no-results page, showing the unreachable title and a visible
    // retry button.
    EXPECT_EQ(results().noResults().title(), QStringLiteral("Can't reach the server"));
    EXPECT_TRUE(results().noResults().actionButton()->isVisible());
    png(QStringLiteral("acts-unreachable"));
}

} // namespace
