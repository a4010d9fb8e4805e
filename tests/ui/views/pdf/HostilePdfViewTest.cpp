#include "AsyncTest.h"
#include "HostileFixtures.h"
#include "PdfViewTestSupport.h"
#include "ProcessMemory.h"
#include "Screenshots.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 8s; // the call limit here, on the test's clock
// What a hostile file may cost the program's memory beyond what it uses without it.
constexpr qint64 kMemoryBudgetKb = 300 * 1024;
// The engine's bombs kept here (tests/fixtures/hostile/make-engine-bombs): pages it draws for minutes.
const QStringList kBombs{QStringLiteral("xobject-doubling.pdf"), QStringLiteral("inflate-text.pdf"),
                         QStringLiteral("inflate-spaces.pdf"), QStringLiteral("huge-image.pdf")};

// A window of two reading views side by side, as the reading pane and the document beside it show
// them, each document opened the way the program opens them. The normal document's helpers keep time
// by a clock of their own that never moves: whatever becomes of the hostile one's calls, the normal
// one's are never cut short.
struct TwoViews {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<PdfEngineHelpers> helpers;
    std::shared_ptr<PdfEngineHelpers> normalHelpers;
    QWidget window;
    ReaderPDFView* normal = new ReaderPDFView(&window);
    ReaderPDFView* hostile = new ReaderPDFView(&window);
    QTemporaryDir folder;

    TwoViews() {
        PdfEngineHelperSettings settings;
        settings.callLimit = kLimit;
        settings.clock = clock;
        helpers = PdfEngineHelpers::make(settings);
        settings.clock = std::make_shared<ManualClock>();
        normalHelpers = PdfEngineHelpers::make(settings);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(normal);
        row->addWidget(hostile);
        window.resize(900, 560);
        window.show();
    }
    ~TwoViews() {
        normal->setDocument(nullptr);
        hostile->setDocument(nullptr);
    }
    static PdfSourceLoader::Opened open(const QString& path,
                                        const std::shared_ptr<PdfEngineHelpers>& engine) {
        return await(
            PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path)), nullptr, engine));
    }
    PdfSourceLoader::Opened openNormal() {
        pdffixture::Page page;
        page.lines = {{72, 700, 12, "Bail Application"}, {72, 684, 12, "The applicant asks for bail"}};
        const QString path = folder.filePath(QStringLiteral("normal.pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdffixture::makePdf({page, page, page}));
        file.close();
        return open(path, normalHelpers);
    }
    // Every page on screen drawn.
    static bool pagesRendered(ReaderPDFView& view) {
        const QList<int> pages = view.visiblePages();
        return !pages.isEmpty() &&
               std::all_of(pages.begin(), pages.end(), [&view](int page) { return view.isRendered(page); });
    }
    // Every page on screen drawn or shown as not drawn.
    static bool pagesShown(ReaderPDFView& view) {
        const QList<int> pages = view.visiblePages();
        return !pages.isEmpty() && std::all_of(pages.begin(), pages.end(), [&view](int page) {
            return view.isRendered(page) || view.showsPageNotShown(page);
        });
    }
    // Moves the hostile document's clock a second at a time while one of its calls waits for its helper,
    // until the view's pages on screen are each drawn or shown as not drawn.
    bool passTimeUntilShown() {
        return waitUntil([&] {
            if (helpers->callsInProgress() > 0 && clock->sleeperCount() > 0)
                clock->advance(1s);
            return pagesShown(*hostile);
        });
    }
};

// The engine's bombs beside a normal document: the normal document's pages arrive while the engine is
// stuck on the bomb's page (no lock or thread of the program is shared with it), the program's memory
// stays within its budget whatever the engine takes, and the bomb's page ends in its notice at the call
// limit while its view goes on working.
TEST(HostilePdfView, AnEngineBombCostsOnlyItsOwnPage) {
    for (const QString& name : kBombs) {
        SCOPED_TRACE(qPrintable(name));
        TwoViews views;
        auto normal = views.openNormal();
        ASSERT_TRUE(normal);
        auto hostile = TwoViews::open(hostileFixture(name), views.helpers);
        ASSERT_TRUE(hostile);
        processmemory::resetPeak();
        const qint64 before = processmemory::statusKb("VmHWM:");
        views.hostile->setDocument(*hostile);
        ASSERT_TRUE(waitUntil([&] { return views.helpers->callsInProgress() > 0; }));
        views.normal->setDocument(*normal);
        EXPECT_TRUE(waitUntil([&] { return TwoViews::pagesRendered(*views.normal); }));
        EXPECT_FALSE(views.hostile->showsPageNotShown(0));
        ASSERT_TRUE(views.passTimeUntilShown());
        EXPECT_TRUE(views.hostile->showsPageNotShown(0));
        EXPECT_EQ(views.helpers->killedAtTimeLimit(), 1);
        EXPECT_LT(processmemory::statusKb("VmHWM:") - before, kMemoryBudgetKb);
        if (name == kBombs.first())
            saveScreenshot(views.window, QStringLiteral("pdf-page-not-shown"));
        // The normal document goes on: a page further down comes.
        views.normal->goToPage(2);
        EXPECT_TRUE(waitUntil([&] { return views.normal->isRendered(2); }));
    }
}

// Every hostile file kept here (those that crash, hang or blow up the engine, its loader or the
// program's own readers among them) opens or is refused, and each page it shows ends drawn or in its
// notice, beside a normal document whose pages arrive meanwhile, with the program's memory in budget.
TEST(HostilePdfView, EveryKeptHostileFileEndsWithinItsLimits) {
    QStringList files;
    for (const QString& folder :
         {QStringLiteral("/tests/fixtures/hostile"), QStringLiteral("/fuzz/corpus/pdf_page_box_fuzzer"),
          QStringLiteral("/fuzz/corpus/pdf_page_image_fuzzer"),
          QStringLiteral("/fuzz/corpus/pdf_search_agreement_fuzzer")}) {
        QDirIterator it(sourceTreeRoot() + folder, {QStringLiteral("*.pdf")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
    }
    files.sort();
    ASSERT_GT(files.size(), 30);
    TwoViews views;
    auto normal = views.openNormal();
    ASSERT_TRUE(normal);
    views.normal->setDocument(*normal);
    ASSERT_TRUE(waitUntil([&] { return TwoViews::pagesRendered(*views.normal); }));
    const double zoom = views.normal->zoom();
    processmemory::resetPeak();
    const qint64 before = processmemory::statusKb("VmHWM:");
    for (const QString& file : files) {
        SCOPED_TRACE(qPrintable(file));
        auto opened = TwoViews::open(file, views.helpers);
        if (!opened) {
            views.hostile->setDocument(nullptr);
            continue;
        }
        views.hostile->setDocument(*opened);
        // Time is moved only for the bombs: any other file that makes a page wait for ever fails here.
        if (kBombs.contains(QFileInfo(file).fileName()))
            EXPECT_TRUE(views.passTimeUntilShown());
        else
            EXPECT_TRUE(waitUntil([&] { return TwoViews::pagesShown(*views.hostile); }));
        // The normal document is still drawn at once: its page at another zoom, one of two.
        views.normal->setZoom(views.normal->zoom() == zoom ? zoom * 1.1 : zoom);
        EXPECT_TRUE(waitUntil([&] { return TwoViews::pagesRendered(*views.normal); }));
    }
    views.hostile->setDocument(nullptr);
    EXPECT_LT(processmemory::statusKb("VmHWM:") - before, kMemoryBudgetKb);
}

} // namespace
