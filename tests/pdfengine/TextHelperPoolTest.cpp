#include "pdfengine/text/TextHelperPool.h"

#include "ChildProcesses.h"
#include "PageTextFixtures.h"
#include "ProgramKills.h"
#include "pdfengine/process/HelperLauncher.h"
#include "pdfengine/text/TextHelperPause.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>

namespace {

using namespace childprocesses;
using namespace pdftext;
using namespace std::chrono_literals;

const QString kFaulty = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);
constexpr auto kLimit = 4s; // the helpers' page limit in these tests; they check it every second

struct Faulty {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<TextHelperPool> helpers;
    Faulty(const QString& fault, int page, int maxHelpers = 1) {
        TextHelperSettings settings;
        settings.program = kFaulty;
        settings.arguments = {fault, QString::number(page)};
        settings.maxHelpers = maxHelpers;
        settings.pageLimit = kLimit;
        settings.clock = clock;
        settings.niceness = 0;
        helpers = std::make_shared<TextHelperPool>(settings);
    }
    // Moves the clock past the page limit a second at a time.
    void passTheLimit() {
        for (int second = 0; second <= 5; ++second)
            clock->advance(1s);
    }
};

// A helper that fails on a page, whatever its way of failing, costs that page alone: the pages before
// it are delivered, the rest of its range is read by a new helper, nothing it wrote after the failure
// is taken, and no page is given text other than the engine's.
TEST(TextHelperPool, AHelperThatFailsCostsOnlyThePageItFailedOn) {
    const QByteArray bytes = numberedPages(100);
    const QList<QString> expected = engineTexts(bytes);
    ASSERT_EQ(expected.size(), 100);
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    // The page lost: the one the helper was on when its fault showed (a page written twice shows as the
    // next page's frame being wrong).
    const struct {
        const char* fault;
        int lost;
    } cases[] = {{"crash", 40},    {"exit", 40},   {"garbage", 40}, {"wrong-page", 40},
                 {"too-long", 40}, {"repeat", 41}, {"hang", 40}};
    for (const auto& [fault, lost] : cases) {
        SCOPED_TRACE(fault);
        Faulty faulty(QString::fromLatin1(fault), 40);
        const auto document = documentAt(path);
        PageTextReading texts(faulty.helpers, nullptr, document);
        const auto finished = follow(texts);
        texts.start();
        if (QByteArray(fault) == "hang") {
            ASSERT_TRUE(waitUntil([&] { return texts.pagesRead() == 40; }));
            faulty.passTheLimit();
            EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 1);
        }
        ASSERT_TRUE(waitUntil([&] { return *finished; }));
        texts.waitUntilHandedOver();
        EXPECT_EQ(faulty.helpers->started(), 2);
        EXPECT_FALSE(texts.text(lost));
        EXPECT_EQ(texts.pagesRead(), 99);
        EXPECT_EQ(document->pagesWithText(), 99);
        for (int page = 0; page < 100; ++page) {
            if (page != lost)
                EXPECT_EQ(texts.text(page), expected[page]) << "page " << page;
        }
    }
}

// A helper that opened other bytes (another page count) delivers nothing; after a few such helpers the
// document's other pages are left unread rather than tried for ever.
TEST(TextHelperPool, AHelperThatOpenedSomethingElseDeliversNothing) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(100));
    Faulty faulty(QStringLiteral("page-count"), 0);
    PageTextReading texts(faulty.helpers, nullptr, documentAt(path));
    readToEnd(texts);
    EXPECT_EQ(texts.pagesRead(), 0);
    EXPECT_EQ(faulty.helpers->started(), PageTextReading::kMaxFailures);
}

// A paused helper is stopped (not merely left without work) and goes on when resumed; the time it was
// stopped does not count towards its limit, the time after does.
TEST(TextHelperPool, APausedHelperIsStoppedAndItsTimeLimitWaits) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(20));
    Faulty faulty(QStringLiteral("hang"), 10);
    PageTextReading texts(faulty.helpers, nullptr, documentAt(path));
    const auto finished = follow(texts);
    texts.start();
    ASSERT_TRUE(waitUntil([&] { return texts.pagesRead() == 10; }));
    const auto pause = faulty.helpers->pauseControl();
    {
        const TextHelperPause::Held held(*pause);
        ASSERT_TRUE(waitUntil([] { return allChildrenIn('T'); }));
        for (int second = 0; second < 10; ++second)
            faulty.clock->advance(1s);
        EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 0);
    }
    ASSERT_TRUE(waitUntil([] { return !livingChildren().isEmpty() && !allChildrenIn('T'); }));
    faulty.clock->advance(1s); // a pause began within this second: not counted
    for (int second = 0; second < 3; ++second)
        faulty.clock->advance(1s);
    EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 0);
    faulty.clock->advance(1s);
    EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 1);
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    EXPECT_EQ(texts.pagesRead(), 19);
}

// The program's helpers are started off the GUI thread, all by the launcher's one thread, and run at
// nice 19 in the normal scheduling class (the idle class may starve them for good under load). One
// started during a pause is stopped at once, and pauses are counted: the helpers go on when the last
// one ends.
TEST(TextHelperPool, HelpersStartOffTheGuiThreadAtALowPriorityAndPausesCoverThem) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(3));
    auto launcher = std::make_shared<HelperLauncher>();
    TextHelperSettings settings;
    settings.launcher = launcher;
    auto helpers = std::make_shared<TextHelperPool>(settings);
    PageTextReading texts(helpers, nullptr, documentAt(path));
    const auto pause = helpers->pauseControl();
    std::optional<TextHelperPause::Held> first(std::in_place, *pause);
    std::optional<TextHelperPause::Held> second(std::in_place, *pause);
    const auto finished = follow(texts);
    texts.start();
    ASSERT_TRUE(waitUntil([] { return allChildrenIn('T'); }));
    for (int pid : childrenOf(int(getpid())))
        EXPECT_EQ(statOf(pid).value(0), "Z") << "a helper started on the GUI thread";
    const QList<int> started = childrenOf(launcher->threadId());
    ASSERT_FALSE(started.isEmpty());
    for (int pid : started) {
        const QList<QByteArray> fields = statOf(pid);
        EXPECT_EQ(fields.value(16), "19");
        EXPECT_EQ(fields.value(38), QByteArray::number(SCHED_OTHER));
    }
    first.reset();
    EXPECT_TRUE(allChildrenIn('T'));
    second.reset();
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    EXPECT_EQ(texts.pagesRead(), 3);
}

// A document closed while its text is read kills its helpers at once, waiting for nothing: those
// running, stopped, and those still being started.
TEST(TextHelperPool, ClosingTheDocumentKillsItsHelpers) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(200));
    Faulty faulty(QStringLiteral("hang"), 5, 4);
    {
        PageTextReading texts(faulty.helpers, nullptr, documentAt(path));
        texts.start();
        ASSERT_TRUE(waitUntil([&] { return texts.pagesRead() >= 5 && faulty.helpers->running() == 4; }));
        ASSERT_FALSE(livingChildren().isEmpty());
    }
    EXPECT_EQ(faulty.helpers->running(), 0);
    EXPECT_TRUE(waitUntil([] { return livingChildren().isEmpty(); }));
    const auto pause = faulty.helpers->pauseControl();
    for (int round = 0; round < 10; ++round) {
        const TextHelperPause::Held held(*pause);
        PageTextReading texts(faulty.helpers, nullptr, documentAt(path));
        texts.start();
        ASSERT_TRUE(waitUntil([&] { return faulty.helpers->running() > 0; }));
        // Closed as soon as its helpers are asked for: some are being started, some stopped at once.
    }
    EXPECT_EQ(faulty.helpers->running(), 0);
    EXPECT_TRUE(waitUntil([] { return livingChildren().isEmpty(); }));
}

// A program reading a document's text, its helpers starting, paused by each render, in the dynamic
// loader or reading, leaves none of them behind whatever way it ends, and its normal end with helpers
// running is clean: twenty rounds, each ended after a random number of helpers started.
TEST(TextHelperPool, NoTextHelperOutlivesItsProgramWhateverWayItEnds) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(400));
    // A helper left behind fails the kill's own wait; how soon they went is printed, not held to a
    // bound in real time, which a loaded machine stretches.
    programkills::killAtRandomMoments(QStringLiteral(TAVRIN_HELPER_KILL_TARGET),
                                      {QStringLiteral("text"), path}, 20, 8);
}

// A helper that cannot be started leaves every page to QtPdf and says it is done.
TEST(TextHelperPool, AHelperThatCannotStartLeavesThePagesUnread) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(3));
    PageTextReading texts(noHelpers(folder), nullptr, documentAt(path));
    readToEnd(texts);
    EXPECT_EQ(texts.pagesRead(), 0);
}

} // namespace
