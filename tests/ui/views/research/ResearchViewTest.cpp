#include "research/ResearchView.h"

#include "AsyncTest.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "Screenshots.h"
#include "StandinFixture.h"
#include "appearance/WindowAppearance.h"
#include "core/ApiRequestFrame.h"
#include "pdf/PDFKitView.h"
#include "research/JudgmentPdfTab.h"
#include "research/JudgmentPreviewPane.h"
#include "research/JudgmentSaveFooter.h"
#include "research/JudgmentSummaryTab.h"
#include "research/ResearchHost.h"
#include "research/ResearchResultsList.h"
#include "research/ResearchSearchBar.h"
#include "research/ResultRowView.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "widgets/SegmentedPicker.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using standin::FaultRule;
using Showing = ResearchResultsList::Showing;
using Preview = JudgmentPreviewPane::Showing;

TokenProvider fixedToken(std::optional<QString> token) {
    return [token] {
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

class ResearchViewTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        projectId = QUuid::fromString(server().library().createSpace(user, standin::SpaceSeed{}));
    }
    void TearDown() override {
        host.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        StandinFixture::TearDown();
    }

    ResearchView& open(std::optional<BackendContext> context = {}, bool withProject = true) {
        if (!context)
            context = BackendContext(baseUrl(), fixedToken(token(user)));
        std::optional<ResearchHost::Project> project;
        if (withProject)
            project = ResearchHost::Project{projectId, QStringLiteral("Kelkar bail matter")};
        host = std::make_unique<ResearchHost>(context, project, [this] { ++doneCalls; });
        if (host->controller())
            QObject::connect(host->controller().get(), &ResearchController::saved,
                             [this](QUuid id) { savedInto.append(id); });
        host->resize(1200, 760);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return host->screen() ? *host->screen() : *static_cast<ResearchView*>(nullptr);
    }

    ResearchController& controller() { return *host->screen()->controller(); }

    void search(const QString& query) {
        QLineEdit* field = host->screen()->searchBar()->field();
        field->clear();
        QTest::keyClicks(field, query);
        QTest::mouseClick(host->screen()->searchBar()->searchButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !controller().searching(); }));
    }

    void pick(int row) {
        auto rows = host->screen()->results()->rows();
        ASSERT_GT(rows.size(), row);
        QTest::mouseClick(rows.at(row), Qt::LeftButton, {}, QPoint(20, 10));
        ASSERT_TRUE(waitUntil([&] { return !controller().loadingDetail(); }));
    }

    int countOf(const QString& path) const {
        int count = 0;
        for (const auto& r : requests())
            count += r.path == path;
        return count;
    }

    const QString user = QStringLiteral("advocate-3");
    QUuid projectId;
    std::unique_ptr<ResearchHost> host;
    QList<QUuid> savedInto;
    int doneCalls = 0;
};

TEST_F(ResearchViewTest, BeforeAnySearchTheColumnsInviteOne) {
    ResearchView& view = open();
    EXPECT_EQ(view.results()->showing(), Showing::Empty);
    EXPECT_EQ(view.results()->emptyPanel()->title(), QStringLiteral("Search case law"));
    EXPECT_EQ(view.preview()->showing(), Preview::Placeholder);
    EXPECT_EQ(view.preview()->panel()->title(), QStringLiteral("Select a judgment"));

    FlatButton* searchButton = view.searchBar()->searchButton();
    EXPECT_FALSE(searchButton->isEnabled());
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral(" b"));
    EXPECT_FALSE(searchButton->isEnabled());
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("a"));
    EXPECT_TRUE(searchButton->isEnabled());
    saveScreenshot(view, QStringLiteral("research-start"));

    QTest::mouseClick(view.searchBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ResearchViewTest, SearchShowsRowsAndTheSupremeCourtScopeNarrowsThem) {
    ResearchView& view = open();
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("bail"));
    QTest::keyClick(view.searchBar()->field(), Qt::Key_Return);
    EXPECT_EQ(view.results()->showing(), Showing::Searching);
    EXPECT_FALSE(view.searchBar()->searchButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !controller().searching(); }));
    ASSERT_EQ(view.results()->showing(), Showing::Results);
    const auto rows = view.results()->rows();
    ASSERT_EQ(rows.size(), controller().results().size());
    bool sawHighCourt = false;
    for (ResultRowView* row : rows) {
        EXPECT_EQ(row->titleText(), *row->card().title);
        sawHighCourt |= row->badgeText() == QStringLiteral("HC");
        EXPECT_EQ(
            row->badgeColor().hue(),
            (row->badgeText() == QStringLiteral("SC") ? QColor(175, 82, 222) : QColor(48, 176, 199)).hue());
        EXPECT_FALSE(row->summaryText().contains(QStringLiteral("**")));
    }
    EXPECT_TRUE(sawHighCourt);
    saveScreenshot(view, QStringLiteral("research-results"));

    // The scope applies to the next search only.
    const auto before = controller().results();
    QTest::mouseClick(view.searchBar()->scopePicker()->findChildren<QAbstractButton*>().at(1),
                      Qt::LeftButton);
    EXPECT_EQ(controller().scope(), ResearchController::Scope::SC);
    EXPECT_EQ(controller().results(), before);
    search(QStringLiteral("bail"));
    ASSERT_FALSE(view.results()->rows().isEmpty());
    for (ResultRowView* row : view.results()->rows())
        EXPECT_EQ(row->badgeText(), QStringLiteral("SC"));
    EXPECT_LT(view.results()->rows().size(), rows.size());
    saveScreenshot(view, QStringLiteral("research-supreme-court"));

    search(QStringLiteral("zzzunknownword"));
    EXPECT_EQ(view.results()->showing(), Showing::Empty);
    EXPECT_EQ(view.results()->emptyPanel()->title(), QStringLiteral("No results"));
    EXPECT_EQ(view.results()->emptyPanel()->description(), QStringLiteral("No judgments matched."));
}

TEST_F(ResearchViewTest, APickedJudgmentShowsItsHeadnoteAndSummary) {
    ResearchView& view = open();
    search(QStringLiteral("parity bail"));
    pick(0);
    JudgmentPreviewPane* preview = view.preview();
    ASSERT_EQ(preview->showing(), Preview::Judgment);
    EXPECT_EQ(preview->titleText(), QStringLiteral("Ravindra Kelkar v. State of Maharashtra"));
    EXPECT_EQ(preview->particularsText(),
              QStringLiteral("(2021) 3 TSR 214  \u00B7  Supreme Court of India  \u00B7  "
                             "2021-03-18  \u00B7  A. N. Varma, J.; S. K. Bhaduri, J."));
    JudgmentSummaryTab* summary = preview->summaryTab();
    EXPECT_TRUE(summary->showsHeadnote());
    EXPECT_TRUE(summary->showsSummary());
    EXPECT_FALSE(summary->showsNotice());
    const QStringList paragraphs = summary->paragraphHtml();
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_TRUE(paragraphs.at(0).contains(QStringLiteral("font-weight:700\">Facts<")));
    EXPECT_TRUE(paragraphs.at(2).contains(QStringLiteral("font-weight:700\">Held<"))); // strong, and the lead
    EXPECT_TRUE(paragraphs.at(3).contains(QStringLiteral("font-weight:600\">Ratio<")));
    EXPECT_EQ(countOf(QStringLiteral("/api/reader/caselaw/pdf")), 0) << "the Judgment tab was never opened";
    saveScreenshot(view, QStringLiteral("research-preview"));
}

TEST_F(ResearchViewTest, ACrlfSummaryIsSplitIntoItsLines) {
    ResearchView& view = open();
    search(QStringLiteral("custody welfare"));
    pick(0);
    ASSERT_EQ(controller().detail()->title, QStringLiteral("Deepa Raghavan v. Raghavan Krishnan"));
    const QStringList paragraphs = view.preview()->summaryTab()->paragraphHtml();
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_TRUE(paragraphs.at(0).contains(QStringLiteral(">Facts<")));
    for (const QString& html : paragraphs)
        EXPECT_FALSE(html.contains(u'\r'));
    saveScreenshot(view, QStringLiteral("research-crlf-summary"));
}

TEST_F(ResearchViewTest, TheJudgmentTabFetchesThePdfOnceAndShowsIt) {
    ResearchView& view = open();
    search(QStringLiteral("privacy retention"));
    pick(0);
    JudgmentPreviewPane* preview = view.preview();
    QTest::mouseClick(preview->tabPicker()->findChildren<QAbstractButton*>().at(1), Qt::LeftButton);
    EXPECT_EQ(preview->pdfTab()->showing(), JudgmentPdfTab::Showing::Fetching);
    QSignalSpy loaded(preview->pdfTab()->pdfView(), &PDFKitView::documentLoaded);
    QSignalSpy rendered(preview->pdfTab()->pdfView()->pdfView(), &ReaderPDFView::pageRendered);
    ASSERT_TRUE(waitUntil([&] { return preview->pdfTab()->showing() == JudgmentPdfTab::Showing::Document; }));
    EXPECT_TRUE(preview->pdfTab()->showsRenderedNotice());
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_TRUE(loaded.first().first().toBool());
    ASSERT_TRUE(rendered.count() > 0 || rendered.wait(10000));
    saveScreenshot(view, QStringLiteral("research-pdf"));

    // Back and forth between the tabs asks for nothing more.
    preview->setTab(JudgmentPreviewPane::Tab::Summary);
    preview->setTab(JudgmentPreviewPane::Tab::Judgment);
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(QStringLiteral("/api/reader/caselaw/pdf")), 1);

    // The same judgment again keeps the Judgment tab and asks again once its record is back;
    // another judgment opens on its Summary.
    pick(0);
    EXPECT_EQ(preview->tab(), JudgmentPreviewPane::Tab::Judgment);
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("/api/reader/caselaw/pdf")) == 2; }));
    search(QStringLiteral("bail"));
    pick(1);
    EXPECT_EQ(preview->tab(), JudgmentPreviewPane::Tab::Summary);
}

TEST_F(ResearchViewTest, APdfFailureIsShownAndNotRetriedBySwitchingTabs) {
    ResearchView& view = open();
    search(QStringLiteral("arbitration"));
    pick(0);
    server().faults().add(FaultRule::replyError("POST", "/api/reader/caselaw/pdf", 404, "No PDF on record."));
    JudgmentPreviewPane* preview = view.preview();
    preview->setTab(JudgmentPreviewPane::Tab::Judgment);
    ASSERT_TRUE(waitUntil([&] { return preview->pdfTab()->showing() == JudgmentPdfTab::Showing::Failed; }));
    EXPECT_EQ(preview->pdfTab()->failurePanel()->title(), QStringLiteral("Couldn't load the PDF"));
    EXPECT_EQ(preview->pdfTab()->failurePanel()->description(), QStringLiteral("No PDF on record."));
    EXPECT_FALSE(preview->pdfTab()->failurePanel()->actionButton()->isVisible()) << "the server said why";
    saveScreenshot(view, QStringLiteral("research-pdf-failed"));
    preview->setTab(JudgmentPreviewPane::Tab::Summary);
    preview->setTab(JudgmentPreviewPane::Tab::Judgment);
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(QStringLiteral("/api/reader/caselaw/pdf")), 1);
}

// With the server gone after the judgment's record came, its PDF tab says what happened and what to
// do, and Try again asks again.
TEST_F(ResearchViewTest, APdfTabWithNoServerSaysSoAndTriesAgain) {
    ResearchView& view = open();
    search(QStringLiteral("arbitration"));
    pick(0);
    server().stop();
    ApiRequestFrame::threadManager()->clearConnectionCache();
    JudgmentPreviewPane* preview = view.preview();
    preview->setTab(JudgmentPreviewPane::Tab::Judgment);
    ASSERT_TRUE(waitUntil([&] { return preview->pdfTab()->showing() == JudgmentPdfTab::Showing::Failed; }));
    ContentUnavailableView* panel = preview->pdfTab()->failurePanel();
    EXPECT_EQ(panel->title(), QStringLiteral("Can't reach the server"));
    EXPECT_EQ(panel->description(), QStringLiteral("Check your connection, then try again."));
    ASSERT_TRUE(panel->actionButton()->isVisible());
    EXPECT_EQ(panel->actionButton()->text(), QStringLiteral("Try again"));
    saveScreenshot(view, QStringLiteral("research-pdf-unreachable"));

    QSignalSpy runs(&controller(), &ResearchController::loadingPdfChanged);
    QTest::mouseClick(panel->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return runs.count() >= 2 && !controller().loadingPdf(); }))
        << "the PDF was asked for again";
    EXPECT_EQ(preview->pdfTab()->showing(), JudgmentPdfTab::Showing::Failed);
    EXPECT_EQ(panel->title(), QStringLiteral("Can't reach the server"));
}

TEST_F(ResearchViewTest, SavingShowsItsStatesAndReportsOnce) {
    ResearchView& view = open();
    search(QStringLiteral("bail"));
    pick(0);
    JudgmentSaveFooter* footer = view.preview()->footer();
    EXPECT_EQ(footer->saveButton()->text(), QStringLiteral("Save to \u201CKelkar bail matter\u201D"));
    EXPECT_TRUE(footer->saveButton()->isEnabled());
    EXPECT_TRUE(footer->statusText().startsWith(QStringLiteral("Saves as a project document")));

    QTest::mouseClick(footer->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(footer->showsSpinner());
    EXPECT_FALSE(footer->saveButton()->isEnabled());
    EXPECT_TRUE(footer->statusText().startsWith(QStringLiteral("Saves as a project document")));
    saveScreenshot(view, QStringLiteral("research-saving"));
    ASSERT_TRUE(waitUntil([&] { return !savedInto.isEmpty(); }));
    EXPECT_EQ(savedInto, QList<QUuid>{projectId});
    EXPECT_EQ(
        footer->statusText(),
        QStringLiteral("Saved to \u201CKelkar bail matter\u201D \u2014 syncing & downloading for offline"));
    EXPECT_FALSE(footer->saveButton()->isEnabled());
    EXPECT_FALSE(footer->showsSpinner());
    saveScreenshot(view, QStringLiteral("research-saved"));

    // Another pick brings the footer back; a failure is shown in red and may be tried again.
    pick(1);
    EXPECT_TRUE(footer->saveButton()->isEnabled());
    server().faults().add(FaultRule::reply(
        "POST", "/api/reader/save-judgment", 200,
        R"({"success":false,"error":"The project's storage is full; remove a document and try again, or ask the firm's administrator for more space."})"));
    QTest::mouseClick(footer->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return controller().saveState().kind == ResearchController::SaveState::Kind::Failed; }));
    EXPECT_TRUE(footer->statusText().startsWith(QStringLiteral("The project's storage is full")));
    EXPECT_TRUE(footer->saveButton()->isEnabled());
    saveScreenshot(view, QStringLiteral("research-save-failed"));
    QTest::mouseClick(footer->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return savedInto.size() == 2; }));
}

TEST_F(ResearchViewTest, RequestsRunningWhenTheScreenClosesFinishAndASaveStillReports) {
    ResearchView& view = open();
    search(QStringLiteral("bail"));
    pick(0);
    QTest::mouseClick(view.preview()->footer()->saveButton(), Qt::LeftButton);
    view.preview()->setTab(JudgmentPreviewPane::Tab::Judgment); // a PDF request too
    view.searchBar()->field()->setText(QStringLiteral("arbitration"));
    QTest::keyClick(view.searchBar()->field(), Qt::Key_Return); // and a search
    ASSERT_TRUE(controller().searching() && controller().loadingPdf());
    std::weak_ptr<ResearchController> weak = view.controller();
    host.reset(); // research mode left mid-request
    ASSERT_TRUE(waitUntil([&] { return !savedInto.isEmpty(); }));
    EXPECT_EQ(savedInto.first(), projectId);
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
}

TEST_F(ResearchViewTest, NoticesWithoutABackendOrAProject) {
    const struct {
        bool withContext;
        bool withProject;
        QString text;
        QString screen;
    } cases[] = {
        {false, true, QStringLiteral("Sign in to search case law"),
         QStringLiteral("research-notice-signed-out")},
        {true, false, QStringLiteral("Select a project first"), QStringLiteral("research-notice-no-project")},
    };
    for (const auto& c : cases) {
        std::optional<BackendContext> context;
        if (c.withContext)
            context = BackendContext(baseUrl(), fixedToken(token(user)));
        host = std::make_unique<ResearchHost>(
            c.withContext ? context : std::nullopt,
            c.withProject ? std::optional(ResearchHost::Project{projectId, u"P"_qs}) : std::nullopt,
            [this] { ++doneCalls; });
        host->resize(900, 620);
        host->show();
        EXPECT_FALSE(host->screen());
        ASSERT_TRUE(host->notice());
        EXPECT_EQ(host->notice()->title(), c.text);
        EXPECT_EQ(host->notice()->systemImage(), QStringLiteral("books.vertical"));
        saveScreenshot(*host, c.screen);
        QTest::mouseClick(host->backButton(), Qt::LeftButton);
    }
    EXPECT_EQ(doneCalls, 2);
}

TEST_F(ResearchViewTest, DarkLookOfAPreview) {
    WindowAppearance::apply(AppearanceMode::Dark, nullptr);
    ResearchView& view = open();
    search(QStringLiteral("maintenance"));
    pick(0);
    saveScreenshot(view, QStringLiteral("research-preview-dark"));
    EXPECT_EQ(view.preview()->showing(), Preview::Judgment);
}

// Nothing was searched when no server answered: the list says so and offers to try again.
TEST_F(ResearchViewTest, AServerThatCannotBeReachedSaysSoAndTriesAgainNeverNoResults) {
    ResearchView& view =
        open(BackendContext(QUrl(QStringLiteral("http://127.0.0.1:9")), fixedToken(token(user))));
    search(QStringLiteral("bail"));
    ContentUnavailableView* panel = view.results()->emptyPanel();
    EXPECT_EQ(panel->title(), QStringLiteral("Can't reach the server"));
    EXPECT_EQ(panel->description(), QStringLiteral("Check your connection, then try again."));
    ASSERT_TRUE(panel->actionButton()->isVisible());
    EXPECT_EQ(panel->actionButton()->text(), QStringLiteral("Try again"));

    QSignalSpy runs(&controller(), &ResearchController::searchingChanged);
    QTest::mouseClick(panel->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return runs.count() >= 2 && !controller().searching(); }))
        << "the same search ran again";
    EXPECT_EQ(panel->title(), QStringLiteral("Can't reach the server"));

    // A search that finds nothing is no failure: no button.
    host.reset();
    ResearchView& reachable = open();
    search(QStringLiteral("zzzunknownword"));
    EXPECT_EQ(reachable.results()->emptyPanel()->title(), QStringLiteral("No results"));
    EXPECT_FALSE(reachable.results()->emptyPanel()->actionButton()->isVisible());
}

} // namespace
