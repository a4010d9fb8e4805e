// Renders the reading pane in its states to PNG files under the build folder (screens/), so that
// they can be looked at; each test also checks what the picture must show.

#include "ReaderPaneFixture.h"
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "links/VersionBadge.h"
#include "pdf/InkDrawing.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/InkStrokeStyle.h"
#include "reader/OfflineStateOverlay.h"
#include "sync/workspace/WorkspacePersistence.h"
#include "sync/workspace/WorkspaceStore.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"
#include "workspace/AnnotationMapping.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <coroutine>
#include <utility>

using namespace pdfviewtest;
using Id = ReaderToolbarItem::Id;

namespace {

// A workspace that keeps nothing and whose first read waits until release().
class HeldRead final : public WorkspacePersistence {
public:
    QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot) override { co_return Done{}; }
    QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() override {
        if (!m_released)
            co_await Wait{*this};
        co_return std::optional<WorkspaceSnapshot>{};
    }
    void release() {
        m_released = true;
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    struct Wait {
        HeldRead& read;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { read.m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    bool m_released = false;
    std::coroutine_handle<> m_waiting;
};

class ReaderDetailScreens : public ::testing::Test, public ReaderPaneFixture {
protected:
    // A highlight and two pen strokes on page 1, stored in the workspace before the pane opens.
    void markUp() {
        await(workspace->load());
        const ReaderAnnotation highlight{.id = QUuid::createUuid(),
                                         .pageIndex = 0,
                                         .quads = {Quad{72, 674, 330, 14}},
                                         .colorHex = QStringLiteral("#FFD60A"),
                                         .quote = QStringLiteral("the notice")};
        await(workspace->addDocumentHighlight(highlight, document.id));
        const InkStroke underline =
            InkStrokeStyle::stroke(InkTool::Pen, {{72, 605}, {160, 602}, {260, 604}, {380, 600}});
        const InkStroke marker = InkStrokeStyle::stroke(InkTool::Highlighter, {{72, 636}, {420, 636}});
        await(workspace->savePageInk(document.id, 0, InkDrawing{{underline, marker}}.toJson()));
    }

    // The pane with any open dialog of it drawn where it stands.
    static QImage grabWithDialog(QWidget& pane, QWidget* dialog) {
        QImage image = pane.grab().toImage();
        if (dialog) {
            QPainter painter(&image);
            const QPixmap shot = dialog->grab();
            painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
            painter.drawPixmap((image.width() - shot.width()) / 2, (image.height() - shot.height()) / 3,
                               shot);
        }
        return image;
    }
};

TEST_F(ReaderDetailScreens, LoadedWithHighlightsAndInk) {
    markUp();
    auto pane = shownPane({1100, 720});
    ASSERT_EQ(pane->model().markup().store().byPage().value(0).size(), 1);
    ASSERT_TRUE(pane->model().markup().store().inkByPage().contains(0));
    saveScreenshot(*pane, QStringLiteral("reader-pane"));
}

TEST_F(ReaderDetailScreens, DrawingWithThePenAfterAStroke) {
    markUp();
    auto pane = shownPane({1100, 720});
    pane->action(Id::Pen)->trigger();
    ReaderPDFView* view = pane->pdfKitView()->pdfView();
    drag(pane->findChild<InkCaptureLayer*>("inkLayer"), view->convertFromPage(QPointF(420, 690), 0),
         view->convertFromPage(QPointF(520, 660), 0));
    ASSERT_TRUE(pane->action(Id::Undo)->isEnabled());
    saveScreenshot(*pane, QStringLiteral("reader-pane-pen"));
}

TEST_F(ReaderDetailScreens, NotesBesideThePage) {
    markUp();
    auto pane = shownPane({1200, 720});
    auto* panel = new QLabel(QStringLiteral("The notes panel goes here."));
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    pane->setNotesPanel(panel);
    bindings.setShowNotes(true);
    ASSERT_TRUE(panel->isVisible());
    saveScreenshot(*pane, QStringLiteral("reader-pane-notes"));
}

TEST_F(ReaderDetailScreens, CompactWidth) {
    markUp();
    auto pane = shownPane({620, 720});
    EXPECT_TRUE(pane->model().isCompact());
    EXPECT_TRUE(pane->action(Id::Notepad)->isVisible()) << "every item in compact width too";
    saveScreenshot(*pane, QStringLiteral("reader-pane-compact"));
}

TEST_F(ReaderDetailScreens, Loading) {
    // The workspace's read waits for the test: a read that ends before its caller awaits it (a busy
    // machine, a warm thread pool) would otherwise fill the page's ink before the pane is first seen.
    auto read = std::make_shared<HeldRead>();
    workspace = std::make_shared<WorkspaceController>(projectId, projectId, WorkspaceStore::create(read),
                                                      nullptr, WorkspaceController::ProvisionSpace{}, clock);
    ReaderDetail pane(model(), &network, clock);
    pane.setCompactOverride(false);
    pane.resize(1100, 720);
    pane.show();
    // Grabbed before the event loop runs: neither the workspace nor the PDF has been read yet.
    EXPECT_FALSE(pane.action(Id::Pen)->isEnabled()) << "the ink tools wait for the page's ink";
    pane.grab().save(screenshotPath(QStringLiteral("reader-pane-loading.png")));
    ASSERT_TRUE(waitUntil([&] { return pane.pdfKitView()->pdfView()->isRendered(0); }));
    EXPECT_FALSE(pane.action(Id::Pen)->isEnabled()) << "a page on screen is not its ink";
    read->release();
    waitForPage(pane);
    EXPECT_TRUE(pane.action(Id::Pen)->isEnabled());
}

TEST_F(ReaderDetailScreens, OfflineStates) {
    document.url = QUrl(QStringLiteral("http://127.0.0.1:1/files/affidavit.pdf"));
    document.fileId = 42;
    ReaderDetail pane(model(), &network, clock);
    pane.setCompactOverride(false);
    pane.resize(1000, 680);
    pane.show();
    ASSERT_EQ(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->state(),
              ReaderOfflineState::Downloading);
    // Grabbed before the event loop runs, while the download has not failed yet.
    pane.grab().save(screenshotPath(QStringLiteral("reader-pane-downloading.png")));
    ASSERT_TRUE(waitUntil([&] { return pane.model().offlineState() == ReaderOfflineState::Unavailable; }));
    saveScreenshot(pane, QStringLiteral("reader-pane-unavailable"));
    // Nothing listens there: no server answered, and the overlay says so with Try again.
    OfflineStateOverlay& overlay = *pane.findChild<OfflineStateOverlay*>("offlineOverlay");
    EXPECT_EQ(overlay.title(), QStringLiteral("Can't reach the server"));
    EXPECT_EQ(overlay.description(), QStringLiteral("Check your connection, then try again."));
    ASSERT_TRUE(overlay.retryButton()->isVisible());
    EXPECT_EQ(overlay.retryButton()->text(), QStringLiteral("Try again"));
    QTest::mouseClick(overlay.retryButton(), Qt::LeftButton);
    EXPECT_EQ(overlay.state(), ReaderOfflineState::Downloading) << "Try again downloads again";
    ASSERT_TRUE(waitUntil([&] { return pane.model().offlineState() == ReaderOfflineState::Unavailable; }));
    EXPECT_EQ(overlay.title(), QStringLiteral("Can't reach the server"));
}

TEST_F(ReaderDetailScreens, NothingToRemoveAlert) {
    auto pane = shownPane({1000, 680});
    Q_EMIT pane->pdfKitView()->menuAction(ReaderMenuAction::RemoveHighlight,
                                          SelectionInfo{.quadsByPage = {{0, {Quad{72, 650, 100, 12}}}}});
    ASSERT_TRUE(pane->nothingToRemoveAlert());
    grabWithDialog(*pane, pane->nothingToRemoveAlert())
        .save(screenshotPath(QStringLiteral("reader-pane-no-highlight.png")));
}

TEST_F(ReaderDetailScreens, DarkLook) {
    markUp();
    const QPalette dark = WindowAppearance::palette(Appearance::Dark);
    auto pane = shownPane({1100, 720});
    pane->setPalette(dark);
    auto* panel = new QLabel(QStringLiteral("Notes"));
    pane->setNotesPanel(panel);
    bindings.setShowNotes(true);
    saveScreenshot(*pane, QStringLiteral("reader-pane-dark"));

    // The document's title and the notes panel are light text on a dark ground.
    for (const QString& text : {document.title, QStringLiteral("Notes")}) {
        const auto labels = pane->findChildren<QLabel*>();
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
        ASSERT_NE(label, labels.end()) << text.toStdString();
        const DrawnText drawn = drawnText(*pane, **label);
        EXPECT_LT(drawn.background, 90) << text.toStdString();
        EXPECT_GT(drawn.text, 170) << text.toStdString();
    }
}

// In both looks the title and the version badge read at 4.5:1 and the grey around the page is the
// look's own (it stayed light in the dark look, and the badge was light on the white page).
TEST_F(ReaderDetailScreens, KeyTextsReadInBothLooks) {
    struct Restore {
        ~Restore() { WindowAppearance::apply(AppearanceMode::Light, nullptr); }
    } restore;
    const struct {
        const char* name;
        AppearanceMode mode;
        bool darkSurround;
    } looks[] = {{"light", AppearanceMode::Light, false}, {"dark", AppearanceMode::Dark, true}};
    for (const auto& look : looks) {
        WindowAppearance::apply(look.mode, nullptr);
        auto pane = shownPane({1000, 700});
        saveScreenshot(*pane, QStringLiteral("reader-pane-look-") + QLatin1String(look.name));
        const DrawnContrast title = drawnContrast(*pane, *pane->titleLabel());
        EXPECT_GE(title.ratio, 4.5) << look.name << " title: " << title;
        const DrawnContrast badge = drawnContrast(*pane, *pane->findChild<VersionBadge*>("versionBadge"));
        EXPECT_GE(badge.ratio, 4.5) << look.name << " version badge: " << badge;

        // The surround: beside the page, made small so that there is room beside it.
        ReaderPDFView* view = pane->pdfKitView()->pdfView();
        view->setZoom(0.25);
        const QPoint beside(2, view->viewport()->height() / 2);
        ASSERT_GT(view->convertFromPage(QPointF(0, 0), 0).x(), beside.x() + 4) << look.name;
        const QImage drawn = pane->grab().toImage();
        const QColor surround =
            drawn.pixelColor(view->viewport()->mapTo(pane.get(), beside) * drawn.devicePixelRatio());
        EXPECT_EQ(surround.lightness() < 80, look.darkSurround)
            << look.name << " " << surround.name().toStdString();
    }
}

} // namespace
