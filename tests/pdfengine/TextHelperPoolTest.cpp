#include "pdfengine/PdfTextHelpers.h"

#include "PdfTextReading.h"
#include "pdfengine/PdfTextHelperPause.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>

namespace {

using namespace pdftext;
using namespace std::chrono_literals;

const QString kFaulty = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);
constexpr auto kLimit = 4s; // the helpers' page limit in these tests; they check it every second

// The fields of /proc/PID/stat of each child process of this one, from its state on (state: R, S, T when
// stopped, Z gone but not reaped; scheduling policy at 38).
std::map<int, QList<QByteArray>> childStats() {
    std::map<int, QList<QByteArray>> stats;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close > 0 && close + 2 < line.size())
                stats[pid.trimmed().toInt()] = line.mid(close + 2).trimmed().split(' ');
        }
    }
    return stats;
}

std::map<int, char> childStates() {
    std::map<int, char> states;
    for (const auto& [pid, fields] : childStats())
        states[pid] = fields.value(0).isEmpty() ? char(0) : fields.value(0)[0];
    return states;
}

bool allChildrenIn(char state) {
    const auto states = childStates();
    return !states.empty() && std::all_of(states.begin(), states.end(),
                                          [state](const auto& child) { return child.second == state; });
}

struct Faulty {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<PdfTextHelpers> helpers;
    Faulty(const QString& fault, int page, int maxHelpers = 1) {
        PdfTextHelperSettings settings;
        settings.program = kFaulty;
        settings.arguments = {fault, QString::number(page)};
        settings.maxHelpers = maxHelpers;
        settings.pageLimit = kLimit;
        settings.clock = clock;
        settings.idle = false;
        helpers = std::make_shared<PdfTextHelpers>(settings);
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
TEST(PdfTextHelpers, AHelperThatFailsCostsOnlyThePageItFailedOn) {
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
        PdfPageTexts texts(faulty.helpers, nullptr, {path, {}, {}}, 100);
        auto delivered = follow(texts);
        texts.start();
        if (QByteArray(fault) == "hang") {
            ASSERT_TRUE(waitUntil([&] { return pagesDelivered(*delivered) == 40; }));
            faulty.passTheLimit();
            EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 1);
        }
        ASSERT_TRUE(waitUntil([&] { return delivered->finished; }));
        EXPECT_EQ(faulty.helpers->started(), 2);
        EXPECT_FALSE(delivered->pages[lost]);
        EXPECT_FALSE(texts.text(lost));
        EXPECT_EQ(delivered->twice, 0);
        for (int page = 0; page < 100; ++page) {
            if (page != lost)
                EXPECT_EQ(delivered->pages[page], expected[page]) << "page " << page;
        }
    }
}

// A helper that opened other bytes (another page count) delivers nothing; after a few such helpers the
// document's other pages are left unread rather than tried for ever.
TEST(PdfTextHelpers, AHelperThatOpenedSomethingElseDeliversNothing) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(100));
    Faulty faulty(QStringLiteral("page-count"), 0);
    PdfPageTexts texts(faulty.helpers, nullptr, {path, {}, {}}, 100);
    const auto delivered = readToEnd(texts);
    EXPECT_EQ(pagesDelivered(*delivered), 0);
    EXPECT_EQ(faulty.helpers->started(), PdfPageTexts::kMaxFailures);
}

// A paused helper is stopped (not merely left without work) and goes on when resumed; the time it was
// stopped does not count towards its limit, the time after does.
TEST(PdfTextHelpers, APausedHelperIsStoppedAndItsTimeLimitWaits) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(20));
    Faulty faulty(QStringLiteral("hang"), 10);
    PdfPageTexts texts(faulty.helpers, nullptr, {path, {}, {}}, 20);
    auto delivered = follow(texts);
    texts.start();
    ASSERT_TRUE(waitUntil([&] { return pagesDelivered(*delivered) == 10; }));
    const auto pause = texts.pauseControl();
    {
        const PdfTextHelperPause::Held held(*pause);
        ASSERT_TRUE(waitUntil([] { return allChildrenIn('T'); }));
        for (int second = 0; second < 10; ++second)
            faulty.clock->advance(1s);
        EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 0);
    }
    ASSERT_TRUE(waitUntil([] { return !childStates().empty() && !allChildrenIn('T'); }));
    faulty.clock->advance(1s); // a pause began within this second: not counted
    for (int second = 0; second < 3; ++second)
        faulty.clock->advance(1s);
    EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 0);
    faulty.clock->advance(1s);
    EXPECT_EQ(faulty.helpers->killedAtTimeLimit(), 1);
    ASSERT_TRUE(waitUntil([&] { return delivered->finished; }));
    EXPECT_EQ(pagesDelivered(*delivered), 19);
}

// A helper runs in the idle scheduling class; one started during a pause is stopped at once, and pauses
// are counted: the helpers go on when the last one ends.
TEST(PdfTextHelpers, PausesAreCountedAndCoverHelpersStartedDuringThem) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(3));
    auto helpers = std::make_shared<PdfTextHelpers>();
    PdfPageTexts texts(helpers, nullptr, {path, {}, {}}, 3);
    texts.pause();
    texts.pause();
    auto delivered = follow(texts);
    texts.start();
    ASSERT_TRUE(waitUntil([] { return allChildrenIn('T'); }));
    for (const auto& [pid, fields] : childStats())
        EXPECT_EQ(fields.value(38), QByteArray::number(SCHED_IDLE));
    texts.resume();
    EXPECT_TRUE(allChildrenIn('T'));
    texts.resume();
    ASSERT_TRUE(waitUntil([&] { return delivered->finished; }));
    EXPECT_EQ(pagesDelivered(*delivered), 3);
}

// A document closed while its text is read kills its helper at once, waiting for nothing.
TEST(PdfTextHelpers, ClosingTheDocumentKillsItsHelpers) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(20));
    Faulty faulty(QStringLiteral("hang"), 5);
    {
        PdfPageTexts texts(faulty.helpers, nullptr, {path, {}, {}}, 20);
        auto delivered = follow(texts);
        texts.start();
        ASSERT_TRUE(waitUntil([&] { return pagesDelivered(*delivered) == 5; }));
        ASSERT_FALSE(childStates().empty());
    }
    EXPECT_EQ(faulty.helpers->running(), 0);
    EXPECT_TRUE(waitUntil([] { return childStates().empty(); }));
}

// A helper that cannot be started leaves every page to QtPdf and says it is done.
TEST(PdfTextHelpers, AHelperThatCannotStartLeavesThePagesUnread) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(3));
    PdfTextHelperSettings settings;
    settings.program = folder.filePath(QStringLiteral("no-such-helper"));
    auto helpers = std::make_shared<PdfTextHelpers>(settings);
    PdfPageTexts texts(helpers, nullptr, {path, {}, {}}, 3);
    const auto delivered = readToEnd(texts);
    EXPECT_EQ(pagesDelivered(*delivered), 0);
}

} // namespace
