#include "pdfengine/helper/PdfHelperDocument.h"

#include "AsyncTest.h"
#include "HostileFixtures.h"
#include "PdfFixture.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdfengine/PdfDocument.h"
#include "pdfengine/helper/PdfEngineHelper.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pdffixture;
using namespace std::chrono_literals;

const QString kFaulty = QStringLiteral(TAVRIN_FAULTY_PAGE_HELPER);
constexpr auto kLimit = 8s; // the call limit in these tests, on their ManualClock

QByteArray threePages() {
    Page first;
    first.lines = {{72, 700, 12, "Bail Application"}, {72, 684, 12, "The applicant asks for bail"}};
    Page second;
    second.lines = {{72, 700, 12, "Grounds of the application"}};
    second.image = true;
    Page third;
    third.mediaBox = {0, 0, 842, 595};
    third.lines = {{100, 500, 20, "Bail is the rule"}};
    return makePdf({first, second, third});
}

struct Helpers {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<PdfEngineHelpers> helpers;
    explicit Helpers(QString program = {}, QStringList arguments = {}, int spares = 1) {
        PdfEngineHelperSettings settings;
        settings.spares = spares;
        settings.program = std::move(program);
        settings.forkServer = settings.program.isEmpty(); // the faulty helper has no server mode
        settings.arguments = std::move(arguments);
        settings.callLimit = kLimit;
        settings.clock = clock;
        helpers = PdfEngineHelpers::make(settings);
    }
    // Runs `call`, which never ends, on another thread (as a renderer's worker does) and moves the clock a
    // second at a time while it waits for its helper, until it has ended: killed at the limit.
    template <typename Call> auto whileTimePasses(Call call) {
        auto done = std::async(std::launch::async, std::move(call));
        while (done.wait_for(0s) != std::future_status::ready) {
            QCoreApplication::processEvents();
            if (helpers->callsInProgress() > 0 && clock->sleeperCount() > 0)
                clock->advance(1s);
            else
                std::this_thread::yield();
        }
        return done.get();
    }
};

bool processGone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0;
}

// Everything the program asks of a document gets the answer the engine in this process gives: the page
// count and sizes, every page's pixels, its text and the caret under points, and search hits. A page's
// image stays as it came while later pages of its size come (the helper lays them in the same file).
TEST(PdfHelperDocument, AnswersAsTheEngineInThisProcess) {
    Helpers h;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("three.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(threePages());
    file.close();
    auto here = PdfDocument::load(path, nullptr, PdfEngine::inProcess());
    ASSERT_TRUE(here);
    for (const bool fromBytes : {false, true}) {
        auto loaded = fromBytes ? PdfDocument::load(threePages(), nullptr, h.helpers)
                                : PdfDocument::load(path, nullptr, h.helpers);
        ASSERT_TRUE(loaded) << fromBytes;
        PdfDocument& there = **loaded;
        PdfDocument& local = **here;
        ASSERT_EQ(there.pageCount(), 3);
        QList<QImage> images;
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(there.geometry(page).displaySize(), local.geometry(page).displaySize());
            const QSize size = (local.geometry(page).displaySize() * 0.75).toSize();
            const QImage image = there.render(page, size);
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
            EXPECT_EQ(image, local.render(page, size)) << page;
            images.append(image);
            const QRect part(0, 0, size.width(), size.height() / 3);
            EXPECT_EQ(there.render(page, size, part), local.render(page, size, part)) << page;
            EXPECT_FALSE(there.pageFailed(page));
            const int characters = local.characterCount(page);
            EXPECT_EQ(there.characterCount(page), characters);
            EXPECT_EQ(there.textRun(page, 0, characters).text, local.textRun(page, 0, characters).text);
            EXPECT_EQ(there.textRun(page, 2, 9).rects, local.textRun(page, 2, 9).rects);
            for (const QPointF point :
                 {QPointF(80, 704), QPointF(150, 688), QPointF(300, 100), QPointF(140, 505)})
                EXPECT_EQ(there.characterIndexAt(page, point), local.characterIndexAt(page, point)) << page;
            for (const QString needle :
                 {QStringLiteral("bail"), QStringLiteral("application"), QStringLiteral("x")})
                EXPECT_EQ(there.find(needle, page), local.find(needle, page)) << qPrintable(needle);
        }
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(images[page], local.render(page, images[page].size())) << page;
        there.releaseSearch();
    }
    (*here)->releaseSearch();
}

// The helper lays every page at the start of one kept file, a new one only for a page that does not fit
// (and one past the bound in bytes is not kept): pages growing past the readied file and the bound, then
// shrinking again, each come as the engine in this process draws them.
TEST(PdfHelperDocument, PagesOfEverySizeComeWhole) {
    Helpers h;
    auto here = PdfDocument::load(threePages(), nullptr, PdfEngine::inProcess());
    auto there = PdfDocument::load(threePages(), nullptr, h.helpers);
    ASSERT_TRUE(here);
    ASSERT_TRUE(there);
    struct Case {
        int page;
        QSize size;
        const char* what;
    };
    const Case cases[] = {
        {0, {612, 792}, "within the readied file"},
        {2, {2400, 1700}, "past the readied file"},
        {0, {306, 396}, "smaller again, in the larger file"},
        {1, {3400, 4400}, "past the bound"},
        {2, {842, 595}, "back within the bound"},
        {0, {2400, 3106}, "larger than that file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = (*there)->render(c.page, c.size);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image, (*here)->render(c.page, c.size));
        EXPECT_FALSE((*there)->pageFailed(c.page));
    }
}

// An image is read only from a sealed memory file (shrinking and growing) at least its size, from the
// file's start; any other file is refused before a byte is read. Memory an earlier image was read into is
// used again, and holds this one's pixels.
TEST(PdfEngineHelper, ReadsAnImageOnlyFromASealedMemoryFileThatHoldsIt) {
    const QSize size(40, 30);
    const qsizetype length = qsizetype(size.width()) * 4 * size.height();
    struct Case {
        qsizetype fileLength;
        int seals;
        bool read;
        const char* what;
    };
    constexpr int kBoth = F_SEAL_SHRINK | F_SEAL_GROW;
    const Case cases[] = {
        {length, kBoth, true, "its size"},
        {length + (1 << 20), kBoth | F_SEAL_SEAL, true, "longer"},
        {length - 4, kBoth, false, "a pixel short"},
        {length, 0, false, "not sealed"},
        {length, F_SEAL_GROW, false, "may shrink"},
        {length, F_SEAL_SHRINK, false, "may grow"},
    };
    PageImageMemory memory;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++index;
        FileDescriptor file(memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(ftruncate(file.get(), off_t(c.fileLength)), 0);
        QByteArray pixels(c.fileLength, Qt::Uninitialized);
        for (qsizetype at = 0; at < pixels.size(); ++at)
            pixels[at] = char(at * 7 + at / 251 + index);
        ASSERT_EQ(pwrite(file.get(), pixels.constData(), size_t(pixels.size()), 0), pixels.size());
        if (c.seals)
            ASSERT_EQ(fcntl(file.get(), F_ADD_SEALS, c.seals), 0);
        const auto image = PdfEngineHelper::readImage(file.get(), size, size.width() * 4, memory);
        ASSERT_EQ(bool(image), c.read);
        if (c.read)
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->constBits()), length),
                      pixels.left(length));
    }
    // Nor from a device, nor with lines padded.
    FileDescriptor zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(PdfEngineHelper::readImage(zero.get(), size, size.width() * 4, memory));
}

// A PDF that must have a password typed to open it says so, whichever engine opens it.
TEST(PdfHelperDocument, APasswordProtectedPdfSaysSo) {
    Helpers h;
    for (const char* name : {"aes-256-user-password.pdf", "rc4-128-user-password.pdf"}) {
        const QString path =
            sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/") + QLatin1String(name);
        for (const std::shared_ptr<PdfEngine>& engine :
             {PdfEngine::inProcess(), std::shared_ptr<PdfEngine>(h.helpers)}) {
            auto loaded = PdfDocument::load(path, nullptr, engine);
            ASSERT_FALSE(loaded) << name;
            EXPECT_EQ(loaded.error(), PdfOpenFailure::NeedsPassword) << name;
        }
    }
    EXPECT_TRUE(pdfOpenFailureText(PdfOpenFailure::NeedsPassword).contains(QLatin1String("password")));
    // A file encrypted with an empty user password still opens.
    EXPECT_TRUE(PdfDocument::load(sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/aes-256.pdf"),
                                  nullptr, h.helpers));
}

// However a helper fails on a page (it crashes, hangs, answers with damage or hands over an image the
// program must not map), that page alone is failed: never asked again, and shown as such; the pages
// before and after it are drawn, by a fresh helper where the old one is gone.
TEST(PdfHelperDocument, AHelperFailingOnAPageCostsThatPageAlone) {
    for (const char* fault : {"crash", "hang", "damage", "other-number", "other-kind", "nothing-drawn",
                              "unsealed-image", "short-image", "two-files", "not-a-memfd"}) {
        SCOPED_TRACE(fault);
        Helpers h(kFaulty, {QLatin1String(fault), QStringLiteral("1")});
        auto loaded = PdfDocument::load(threePages(), nullptr, h.helpers);
        ASSERT_TRUE(loaded);
        PdfDocument& document = **loaded;
        const QSize size(306, 396);
        EXPECT_FALSE(document.render(0, size).isNull());
        const bool hangs = QLatin1String(fault) == QLatin1String("hang");
        EXPECT_TRUE(
            (hangs ? h.whileTimePasses([&] { return document.render(1, size); }) : document.render(1, size))
                .isNull());
        EXPECT_TRUE(document.pageFailed(1));
        EXPECT_FALSE(document.render(2, size).isNull());
        EXPECT_FALSE(document.pageFailed(2));
        // Asked again, the failed page costs nothing: no helper, no wait.
        const int started = h.helpers->started();
        EXPECT_TRUE(document.render(1, size).isNull());
        EXPECT_EQ(document.characterCount(1), 0);
        EXPECT_TRUE(document.find(QStringLiteral("grounds"), 1).isEmpty());
        EXPECT_EQ(h.helpers->started(), started);
        EXPECT_EQ(h.helpers->killedAtTimeLimit(), hangs ? 1 : 0);
    }
}

// Text questions and searches fail the same way as renders: a page of the helper's failing is failed
// for them too, and the document's other pages still answer.
TEST(PdfHelperDocument, TextAndSearchOfAFailingPageFailItAlone) {
    Helpers h(kFaulty, {QStringLiteral("crash"), QStringLiteral("0")});
    auto loaded = PdfDocument::load(threePages(), nullptr, h.helpers);
    ASSERT_TRUE(loaded);
    PdfDocument& document = **loaded;
    EXPECT_TRUE(document.find(QStringLiteral("bail"), 0).isEmpty());
    EXPECT_TRUE(document.pageFailed(0));
    EXPECT_EQ(document.find(QStringLiteral("bail"), 2).size(), 1);
    EXPECT_EQ(document.textRun(1, 0, 6).text, QStringLiteral("Ground"));
    document.releaseSearch();
}

// The engine's own bombs: a page it would draw for ever (or until the machine's memory is gone) is
// failed at the call limit; the program's memory does not grow with the helper's; a second document's
// pages are drawn meanwhile, as quickly as without it.
TEST(PdfHelperDocument, APageTheEngineCannotFinishIsFailedAtTheLimitWhileOtherDocumentsDraw) {
    for (const char* name :
         {"xobject-doubling.pdf", "inflate-text.pdf", "inflate-spaces.pdf", "huge-image.pdf"}) {
        SCOPED_TRACE(name);
        Helpers h;
        auto bad = PdfDocument::load(hostileFixture(QLatin1String(name)), nullptr, h.helpers);
        ASSERT_TRUE(bad);
        auto good = PdfDocument::load(threePages(), nullptr, h.helpers);
        ASSERT_TRUE(good);
        PdfDocument& document = **bad;
        auto stuck = std::async(std::launch::async, [&] { return document.render(0, QSize(612, 792)); });
        ASSERT_TRUE(waitUntil([&] { return h.helpers->callsInProgress() == 1; }));
        // The other document does not wait for it.
        for (int page = 0; page < 3; ++page)
            EXPECT_FALSE((*good)->render(page, QSize(306, 396)).isNull()) << page;
        const QImage image = h.whileTimePasses([&] { return stuck.get(); });
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(document.pageFailed(0));
        EXPECT_EQ(document.characterCount(0), 0);
    }
}

// The document's end kills its helper at once, whatever the helper is doing; interrupting a call
// ends it without failing its page.
TEST(PdfHelperDocument, ItsEndAndAnInterruptKillItsHelper) {
    Helpers h(kFaulty, {QStringLiteral("hang"), QStringLiteral("1")});
    QBuffer bytes;
    bytes.setData(threePages());
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    auto document = std::make_unique<PdfHelperDocument>(h.helpers);
    ASSERT_EQ(document->load(&bytes), PdfEngineLoad::Loaded);
    auto stuck = std::async(std::launch::async, [&] { return document->render(1, {306, 396}, {}, {}); });
    ASSERT_TRUE(waitUntil([&] { return h.helpers->callsInProgress() == 1; }));
    const pid_t first = document->helperPid();
    document->interrupt();
    EXPECT_TRUE(stuck.get().isNull());
    EXPECT_FALSE(document->pageFailed(1));
    EXPECT_EQ(h.helpers->killedAtTimeLimit(), 0);
    EXPECT_TRUE(waitUntil([first] { return processGone(first); }));
    // A fresh helper for the next call.
    EXPECT_FALSE(document->render(0, {306, 396}, {}, {}).isNull());
    const pid_t second = document->helperPid();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(processGone(second));
    document.reset();
    EXPECT_TRUE(waitUntil([second] { return processGone(second); }));
}

// A loop in the page tree that the program's own reader would not catch hangs only the helper's open:
// the document is not opened, at the limit; so too when the open was sent ahead (beginLoad, as
// PdfDocument does before it reads the page tree itself).
TEST(PdfHelperDocument, AnOpenThatNeverEndsIsNoDocument) {
    Helpers h;
    for (const bool begun : {false, true}) {
        for (const char* name : {"cycle-kids.pdf", "runon-catalog-loop.pdf"}) {
            SCOPED_TRACE(begun);
            QFile file(hostileFixture(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            PdfHelperDocument document(h.helpers);
            if (begun)
                document.beginLoad(&file);
            EXPECT_EQ(h.whileTimePasses([&] { return document.load(&file); }), PdfEngineLoad::NotOpened)
                << name;
        }
    }
}

// An open sent ahead whose helper dies before it answers costs only that helper: the document opens in a
// fresh one and its pages draw.
TEST(PdfHelperDocument, AnOpenSentAheadSurvivesItsHelpersDeath) {
    Helpers h;
    QBuffer bytes;
    bytes.setData(threePages());
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    PdfHelperDocument document(h.helpers);
    document.beginLoad(&bytes);
    const pid_t first = document.helperPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_EQ(document.load(&bytes), PdfEngineLoad::Loaded);
    EXPECT_EQ(document.pageCount(), 3);
    EXPECT_NE(document.helperPid(), first);
    EXPECT_FALSE(document.render(0, QSize(306, 396), QSize(), QRect()).isNull());
}

// A helper is started ahead: the first document takes it and does not wait for a process to start;
// another is started in its place for the next once the helpers are quiet.
TEST(PdfEngineHelpers, TheFirstDocumentTakesTheHelperStartedAhead) {
    Helpers h;
    ASSERT_TRUE(waitUntil([&] { return h.helpers->hasSpare(); }));
    EXPECT_EQ(h.helpers->started(), 1);
    auto loaded = PdfDocument::load(threePages(), nullptr, h.helpers);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(h.helpers->startedOnDemand(), 0);
    for (int step = 0; step < 20 && h.helpers->started() < 2; ++step) {
        QCoreApplication::processEvents();
        h.clock->advance(50ms);
    }
    EXPECT_TRUE(waitUntil([&] { return h.helpers->hasSpare(); }));
    EXPECT_EQ(h.helpers->started(), 2);
}

// Helpers started ahead say when they have readied their memory for a first screen, and a document takes
// a ready one; as many as are kept are started again in their place. One that never says so (a helper
// of another make) is taken all the same: no document waits for a process to start.
TEST(PdfEngineHelpers, DocumentsTakeReadyHelpersStartedAhead) {
    for (const int spares : {1, 2}) {
        SCOPED_TRACE(spares);
        Helpers h({}, {}, spares);
        ASSERT_TRUE(waitUntil([&] { return h.helpers->readySpares() == spares; }));
        std::vector<std::shared_ptr<PdfEngineHelper>> taken;
        for (int document = 0; document < spares; ++document) {
            auto helper = h.helpers->take();
            ASSERT_TRUE(helper);
            EXPECT_TRUE((*helper)->isReady());
            taken.push_back(*helper);
        }
        EXPECT_EQ(h.helpers->startedOnDemand(), 0);
        // A replacement that waits for quiet starts once the clock has moved its quiet steps.
        for (int step = 0; step < 20 && h.helpers->started() < 2 * spares; ++step) {
            QCoreApplication::processEvents();
            h.clock->advance(50ms);
        }
        EXPECT_TRUE(waitUntil([&] { return h.helpers->readySpares() == spares; }));
        EXPECT_EQ(h.helpers->started(), 2 * spares);
    }
    Helpers silent(kFaulty, {QStringLiteral("crash"), QStringLiteral("9")});
    ASSERT_TRUE(waitUntil([&] { return silent.helpers->hasSpare(); }));
    EXPECT_EQ(silent.helpers->readySpares(), 0);
    EXPECT_TRUE(PdfDocument::load(threePages(), nullptr, silent.helpers));
    EXPECT_EQ(silent.helpers->startedOnDemand(), 0);
}

// A document that takes a spare has the machine to itself for its first pages, also when it took the
// last one: its spare is replaced once no helper has had a call for a whole quiet step, at the latest
// after replaceWithin. A document that finds none left meanwhile waits for a start of its own, and one is
// started at once for the next.
TEST(PdfEngineHelpers, ASpareTakenIsReplacedOnceTheHelpersAreQuiet) {
    enum class Meanwhile { Nothing, ACallInProgress, TheOtherTaken, AThirdTaken };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        std::chrono::milliseconds notYet; // the clock moved by this much: not replaced yet
        std::chrono::milliseconds by;     // replaced once the clock has moved this much
        int startedMeanwhile;             // helpers started before the wait ends
        int startedInAll;                 // and once two spares are there again
    };
    const Case cases[] = {
        // The first step saw the take; the second is quiet.
        {"quiet", Meanwhile::Nothing, 50ms, 100ms, 2, 3},
        {"a call in progress", Meanwhile::ACallInProgress, 450ms, 500ms, 2, 3},
        // The next document's take is seen by the first step as well.
        {"the other spare taken", Meanwhile::TheOtherTaken, 50ms, 100ms, 2, 4},
        // The third's own and one for the next, at once; the other waits.
        {"a third document", Meanwhile::AThirdTaken, 50ms, 100ms, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Helpers h({}, {}, 2);
        ASSERT_TRUE(waitUntil([&] { return h.helpers->readySpares() == 2; }));
        const int sleepers = h.clock->sleeperCount();
        auto first = h.helpers->take();
        ASSERT_TRUE(first);
        const bool calling = c.meanwhile == Meanwhile::ACallInProgress;
        const int documents = c.meanwhile == Meanwhile::TheOtherTaken ? 2
                              : c.meanwhile == Meanwhile::AThirdTaken ? 3
                                                                      : 1;
        std::vector<std::shared_ptr<PdfEngineHelper>> others;
        const auto whileItWaits = [&] {
            // The replacement waits on the clock (beside the call's watch).
            ASSERT_TRUE(waitUntil([&] {
                return h.clock->sleeperCount() > sleepers + (calling ? 1 : 0) || h.helpers->started() > 2;
            }));
            EXPECT_EQ(h.helpers->started(), 2);
            for (int document = 1; document < documents; ++document) {
                auto taken = h.helpers->take();
                ASSERT_TRUE(taken);
                if (document == 1) {
                    EXPECT_TRUE((*taken)->isReady()) << "the other spare";
                }
                others.push_back(*taken);
            }
            // (The third's spare for the next may have readied by now.)
            if (documents < 3) {
                EXPECT_EQ(h.helpers->readySpares(), 2 - documents);
            }
            EXPECT_EQ(h.helpers->startedOnDemand(), documents == 3 ? 1 : 0);
            for (auto moved = 0ms; moved < c.notYet; moved += 50ms) {
                h.clock->advance(50ms);
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(h.helpers->started(), c.startedMeanwhile);
            h.clock->advance(c.by - c.notYet);
        };
        if (calling) {
            const PdfEngineHelpers::Watched call = h.helpers->watch(*first);
            whileItWaits();
        } else {
            whileItWaits();
        }
        EXPECT_TRUE(waitUntil([&] { return h.helpers->readySpares() == 2; }));
        EXPECT_EQ(h.helpers->started(), c.startedInAll);
    }
}

} // namespace
