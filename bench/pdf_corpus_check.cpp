// The find bar's answers against QtPdf's own on a corpus of real PDFs (bench/pdf-corpus-setup fetches
// one): the safety net for our own text reader, which rules pages out of a search and counts their hits
// without asking QtPdf. A wrong "no hit" there is a defect no fixture may show.
//
// For every file and page, whether our reader decides the page (its text is known: the page can be ruled
// out) and whether it can count the page's hits, through the same objects the program builds (the file's
// objects and a PdfTextIndex, as PdfDocument makes them), on --jobs threads, a file per thread. With
// --decided-only that is all: the pages decided and countable per package and in all, no QtPdf.
//
// Otherwise, file by file on the main thread (QtPdf runs one call at a time anyway), for every needle and
// page, the find bar's answer as PageSearch gets it: the page's count when PdfDocument::hitCount proves it
// (a page ruled out being 0), else PdfDocument::find. Every answer of our reader is compared with the hits
// of QtPdf's own search model on the page (a second engine document of the file, searched with nothing of
// ours before it); an answer left to QtPdf is QtPdf's but for find's way to it, and is compared on every
// --every'th page (20). And every word of QtPdf's own text of a decided page, and every pair of words, that
// the find bar would rule out is asked of QtPdf's search on the page: a hit there is a wrong "no hit" for
// a needle beyond the list; and --words (3) of the words it counts, and as many of the pairs, spread over the
// page, are counted by QtPdf. Every difference is printed as it is found; the exit status is 1 when there is
// one.
//
// Hostile files: a file PdfDocument does not open (a damaged page tree is refused before QtPdf sees it) is
// counted and skipped; a file whose pages take longer than --file-seconds is cut short (and said so); a
// single call that does not return within --hang-seconds ends the program, naming the file and page.
//
//   ./pdf_corpus_check [--corpus=DIR] [--files=LIST] [--pages=LIST] [--needles=a,b,...] [--every=N]
//                      [--words=N] [--jobs=N] [--decided-only] [--per-file] [--per-page] [--file-seconds=S]
//                      [--hang-seconds=S]
//
// --corpus: the folder of PDFs (by default the setup script's: $TAVRIN_PDF_CORPUS/tree, or
// ~/.cache/tavrin-pdf-corpus/tree); --files: comma-separated PDFs or folders (relative to the corpus or
// absolute), or a text file listing them one a line; --pages: 1-based page numbers to look at only (a
// reproduction). Pages are printed 1-based. --per-file prints each file's pages, decided and countable,
// --per-page each page's decision (to compare two builds' lists).

#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/PdfTextIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    // Where bench/pdf-corpus-setup puts it.
    QString corpus = (qEnvironmentVariableIsEmpty("TAVRIN_PDF_CORPUS")
                          ? QDir::homePath() + QStringLiteral("/.cache/tavrin-pdf-corpus")
                          : qEnvironmentVariable("TAVRIN_PDF_CORPUS")) +
                     QStringLiteral("/tree");
    QStringList files;
    QList<int> pages; // 0-based; empty: every page
    // Common and absent words, ligatures, a quote, marks, a digit, a phrase and a word with a letter beyond
    // ASCII: each takes another of the reader's ways to a rule-out or a count.
    QStringList needles = {QStringLiteral("the"), QStringLiteral("fi"),     QStringLiteral("fl"),
                           QStringLiteral("e"),   QStringLiteral("zqxv"),   QStringLiteral("ing"),
                           QStringLiteral("s."),  QStringLiteral("{"),      QStringLiteral("1"),
                           QStringLiteral("'"),   QStringLiteral("of the"), QString::fromUtf16(u"façade")};
    int every = 20;
    int wordsCounted = 3; // per decided page
    int jobs = 8;
    bool decidedOnly = false;
    bool perFile = false;
    bool perPage = false;
    double fileSeconds = 120;
    double hangSeconds = 300;
};

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (const QString& argument : arguments) {
        const auto value = [&](const char* name) -> std::optional<QString> {
            const QString prefix = QLatin1String(name) + QLatin1Char('=');
            if (!argument.startsWith(prefix))
                return std::nullopt;
            return argument.mid(prefix.size());
        };
        bool ok = true;
        if (auto corpus = value("--corpus"))
            options.corpus = *corpus;
        else if (auto files = value("--files"))
            options.files = files->split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (auto pages = value("--pages")) {
            for (const QString& page : pages->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int number = page.toInt(&ok);
                if (!ok || number < 1)
                    return std::nullopt;
                options.pages.append(number - 1);
            }
        } else if (auto needles = value("--needles"))
            options.needles = needles->split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (auto every = value("--every"))
            options.every = every->toInt(&ok);
        else if (auto words = value("--words"))
            options.wordsCounted = words->toInt(&ok);
        else if (auto jobs = value("--jobs"))
            options.jobs = jobs->toInt(&ok);
        else if (auto seconds = value("--file-seconds"))
            options.fileSeconds = seconds->toDouble(&ok);
        else if (auto seconds = value("--hang-seconds"))
            options.hangSeconds = seconds->toDouble(&ok);
        else if (argument == QLatin1String("--decided-only"))
            options.decidedOnly = true;
        else if (argument == QLatin1String("--per-file"))
            options.perFile = true;
        else if (argument == QLatin1String("--per-page"))
            options.perPage = true;
        else
            return std::nullopt;
        if (!ok || options.every < 1 || options.wordsCounted < 0 || options.jobs < 1 ||
            options.fileSeconds <= 0 || options.hangSeconds <= 0)
            return std::nullopt;
    }
    if (options.needles.isEmpty())
        return std::nullopt;
    return options;
}

void addPdfs(const QString& path, QStringList& into) {
    const QFileInfo info(path);
    if (info.isDir()) {
        QDirIterator it(path, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            into.append(it.next());
    } else if (info.isFile()) {
        into.append(info.filePath());
    } else {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(path));
    }
}

QStringList listedFiles(const Options& options) {
    QStringList files;
    if (options.files.isEmpty())
        addPdfs(options.corpus, files);
    const QDir corpus(options.corpus);
    for (const QString& item : options.files) {
        const QString path =
            QFileInfo(item).isAbsolute() || QFileInfo::exists(item) ? item : corpus.filePath(item);
        const bool list =
            QFileInfo(path).isFile() && !path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
        QFile listing(path);
        if (list && listing.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray& line : listing.readAll().split('\n')) {
                const QString entry = QString::fromLocal8Bit(line.trimmed());
                if (!entry.isEmpty())
                    addPdfs(QFileInfo(entry).isAbsolute() ? entry : corpus.filePath(entry), files);
            }
        } else {
            addPdfs(path, files);
        }
    }
    files.sort();
    files.removeDuplicates();
    return files;
}

// A file's name in the corpus, and its package (the corpus's first folder).
QString shortName(const Options& options, const QString& path) {
    const QString relative = QDir(options.corpus).relativeFilePath(path);
    return relative.startsWith(QLatin1String("..")) ? path : relative;
}

QString packageOf(const QString& name) {
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    return slash > 0 && !name.startsWith(QLatin1Char('/')) ? name.left(slash) : QStringLiteral("(other)");
}

// What our reader makes of one file's pages.
struct Decisions {
    QString failure;               // why the file was skipped; empty when read
    bool needsEngineCount = false; // the page tree did not read: PdfDocument takes QtPdf's page count
    bool cutShort = false;         // the time limit ended the reading
    int pages = 0;
    std::vector<char> decided;
    std::vector<char> countable;
};

bool wanted(const Options& options, int page) {
    return options.pages.isEmpty() || options.pages.contains(page);
}

// Reads every page with an index made as PdfDocument makes its own: a page is decided when the index
// knows its text (PdfDocument::rulesOut can rule it out), countable when it counts a letter's hits.
void readPages(const Options& options, PdfTextIndex& index, Decisions& decisions) {
    QElapsedTimer took;
    took.start();
    decisions.decided.assign(size_t(decisions.pages), 0);
    decisions.countable.assign(size_t(decisions.pages), 0);
    for (int page = 0; page < decisions.pages; ++page) {
        if (!wanted(options, page))
            continue;
        if (took.elapsed() > options.fileSeconds * 1000) {
            decisions.cutShort = true;
            break;
        }
        decisions.decided[size_t(page)] = index.searchText(page).has_value();
        decisions.countable[size_t(page)] =
            decisions.decided[size_t(page)] && index.hitCount(page, QStringLiteral("e")).has_value();
    }
}

// As PdfDocument::load reads a file: mapped, its objects and page tree read by our own reader, a damaged
// tree refused. A tree that does not read leaves the page count to QtPdf (see decideWithEngineCount).
Decisions decide(const Options& options, const QString& path) {
    Decisions decisions;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        decisions.failure = pdfOpenFailureText(PdfOpenFailure::Unavailable);
        return decisions;
    }
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped) {
        decisions.failure =
            pdfOpenFailureText(size > 0 ? PdfOpenFailure::Unavailable : PdfOpenFailure::NotAPdf);
        return decisions;
    }
    auto objects =
        std::make_shared<PdfFileObjects>(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
    const PdfPageTree& tree = objects->tree();
    if (tree.status == PdfPageTree::Status::Damaged || tree.status == PdfPageTree::Status::TooCostly) {
        decisions.failure = pdfOpenFailureText(PdfOpenFailure::DamagedPageTree);
        return decisions;
    }
    if (tree.status != PdfPageTree::Status::Read) {
        decisions.needsEngineCount = true;
        return decisions;
    }
    decisions.pages = int(tree.pages.size());
    PdfTextIndex index(path, {}, decisions.pages, objects);
    readPages(options, index, decisions);
    return decisions;
}

// For a file whose page tree did not read: the index reads the file itself, over QtPdf's page count, as
// PdfDocument makes it then.
void decideWithEngineCount(const Options& options, const QString& path, Decisions& decisions) {
    decisions.needsEngineCount = false;
    auto loaded = PdfDocument::load(path);
    if (!loaded) {
        decisions.failure = pdfOpenFailureText(loaded.error());
        return;
    }
    decisions.pages = loaded.value()->pageCount();
    PdfTextIndex index(path, {}, decisions.pages, nullptr);
    readPages(options, index, decisions);
}

// Reads the files' decisions on worker threads, in the given order; the main thread takes each as it is
// ready.
class DecisionPool {
public:
    DecisionPool(const Options& options, const QStringList& files, std::vector<int> order)
        : m_options(options), m_files(files), m_order(std::move(order)), m_results(size_t(files.size())),
          m_ready(size_t(files.size()), 0) {
        const int threads = std::min(options.jobs, int(files.size()));
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~DecisionPool() {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // The file's decisions, once read (waits for them).
    Decisions take(int file) {
        std::unique_lock lock(m_mutex);
        m_readyChanged.wait(lock, [&] { return m_ready[size_t(file)] != 0; });
        return std::move(m_results[size_t(file)]);
    }

private:
    void work() {
        for (;;) {
            const int next = m_next++;
            if (m_stop || next >= int(m_order.size()))
                return;
            const int file = m_order[size_t(next)];
            Decisions decisions = decide(m_options, m_files[file]);
            std::lock_guard lock(m_mutex);
            m_results[size_t(file)] = std::move(decisions);
            m_ready[size_t(file)] = 1;
            m_readyChanged.notify_all();
        }
    }

    const Options& m_options;
    const QStringList& m_files;
    std::vector<int> m_order;
    std::vector<Decisions> m_results;
    std::vector<char> m_ready;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Ends the program when one call runs past the limit (QtPdf may loop on a file), saying where it was.
class Watchdog {
public:
    explicit Watchdog(double seconds) : m_limitMs(qint64(seconds * 1000)) {
        m_clock.start();
        m_thread = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void at(QString where) {
        std::lock_guard lock(m_mutex);
        m_where = std::move(where);
        m_since = m_clock.elapsed();
    }

private:
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (!m_stop && !m_where.isEmpty() && m_clock.elapsed() - m_since > m_limitMs) {
                std::fprintf(stdout, "HANG\t%s: no answer within %g s; stopped\n", qPrintable(m_where),
                             double(m_limitMs) / 1000);
                std::fflush(stdout);
                _exit(3);
            }
        }
    }

    qint64 m_limitMs;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_where;
    qint64 m_since = 0;
    bool m_stop = false;
    std::thread m_thread;
};

struct Tally {
    int files = 0;
    int pages = 0;
    int decided = 0;
    int countable = 0;
    QMap<QString, int> failures; // by reason
    QStringList cutShort;

    void add(const Decisions& decisions) {
        if (!decisions.failure.isEmpty()) {
            ++failures[decisions.failure];
            return;
        }
        ++files;
        pages += decisions.pages;
        decided += int(std::count(decisions.decided.begin(), decisions.decided.end(), 1));
        countable += int(std::count(decisions.countable.begin(), decisions.countable.end(), 1));
    }
};

QString percent(int part, int whole) {
    return QString::number(whole > 0 ? 100.0 * part / whole : 0.0, 'f', 1) + QLatin1Char('%');
}

struct Answers {
    qint64 given = 0; // pages times needles
    qint64 ruledOut = 0;
    qint64 counted = 0;
    qint64 engine = 0;
    qint64 wordsRuledOut = 0; // words of QtPdf's text ruled out, each asked of QtPdf
    qint64 wordsCounted = 0;  // words of QtPdf's text counted, asked of QtPdf
    qint64 differences = 0;
    int filesCutShort = 0;
};

QString searchedFor(QString needle) {
    while (needle.size() > 1 && needle.endsWith(QLatin1Char(' ')) && !needle.trimmed().isEmpty())
        needle.chop(1);
    return needle;
}

// The words, and pairs of words, of a page's text as QtPdf gives it, as a user could type them.
QStringList wordsOf(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    // A typed needle holds no line end or other control character (QtPdf's search may never end on one).
    const auto typable = [](const QString& word) {
        return std::all_of(word.begin(), word.end(), [](QChar c) { return c.isPrint(); });
    };
    QStringList needles;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!typable(words[i]))
            continue;
        needles.append(words[i]);
        if (i + 1 < words.size() && typable(words[i + 1]))
            needles.append(words[i] + QLatin1Char(' ') + words[i + 1]);
    }
    needles.removeDuplicates();
    return needles;
}

// The find bar's answers on the file's pages against QtPdf's own hits.
void check(const Options& options, const QString& path, const QString& name, const Decisions& decisions,
           Watchdog& watchdog, Answers& answers) {
    watchdog.at(name + QStringLiteral(": opening"));
    auto loaded = PdfDocument::load(path);
    if (!loaded) {
        std::printf("FAILED\t%s: %s\n", qPrintable(name), qPrintable(pdfOpenFailureText(loaded.error())));
        return;
    }
    std::unique_ptr<PdfDocument> document = std::move(loaded).value();
    QFile engineFile(path);
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engineFile.open(QIODevice::ReadOnly) || !engine || !engine.value()->load(&engineFile)) {
        std::printf("SKIP\t%s: QtPdf's second document did not open\n", qPrintable(name));
        return;
    }
    const std::unique_ptr<PdfEngineSearch> search = engine.value()->makeSearch();
    if (document->pageCount() != decisions.pages)
        std::printf("NOTE\t%s: QtPdf has %d pages, our page tree %d\n", qPrintable(name),
                    document->pageCount(), decisions.pages);
    const int pages = std::min(document->pageCount(), decisions.pages);
    document->readTextFrom(0);
    QElapsedTimer took;
    took.start();
    const auto pastTime = [&](const QString& at) {
        if (took.elapsed() <= options.fileSeconds * 1000)
            return false;
        std::printf("CUT\t%s: past %g s, at %s\n", qPrintable(name), options.fileSeconds, qPrintable(at));
        ++answers.filesCutShort;
        return true;
    };
    const auto differ = [&](int page, const QString& needle, qsizetype ours, const char* how,
                            qsizetype theirs) {
        ++answers.differences;
        std::printf("DIFF\t%s\tpage %d\t\"%s\"\tours %lld (%s)\tQtPdf %lld\t(decided %d, countable %d)\n",
                    qPrintable(name), page + 1, qPrintable(needle), qint64(ours), how, qint64(theirs),
                    int(decisions.decided[size_t(page)]), int(decisions.countable[size_t(page)]));
        std::fflush(stdout);
    };
    // Every word (and pair of words) of QtPdf's own text of a decided page that the find bar would rule
    // out is asked of QtPdf's search: beyond the needles, any word our reader lost or misread. Of those our
    // reader counts, a few, spread over the page, are counted by QtPdf too.
    for (int page = 0; page < pages; ++page) {
        if (!wanted(options, page) || !decisions.decided[size_t(page)])
            continue;
        if (pastTime(QStringLiteral("page %1's words").arg(page + 1)))
            return;
        watchdog.at(QStringLiteral("%1 page %2: QtPdf's text").arg(name).arg(page + 1));
        const auto askQtPdf = [&](const QString& word) {
            watchdog.at(QStringLiteral("%1 page %2 \"%3\"").arg(name).arg(page + 1).arg(word));
            search->setSearchString(word);
            return search->resultsOnPage(page).size();
        };
        // Words and pairs apart: our reader counts few pairs, which would seldom be picked among the words.
        std::vector<std::pair<QString, int>> counted[2];
        for (const QString& word : wordsOf(engine.value()->allText(page).text)) {
            if (document->rulesOut(word, page)) {
                ++answers.wordsRuledOut;
                if (const qsizetype theirs = askQtPdf(word); theirs > 0)
                    differ(page, word, 0, "ruled out, a word of QtPdf's text", theirs);
            } else if (options.wordsCounted > 0) {
                if (const std::optional<int> count = document->hitCount(word, page))
                    counted[word.contains(QLatin1Char(' '))].emplace_back(word, *count);
            }
        }
        for (const auto& some : counted) {
            const size_t asked = std::min(some.size(), size_t(options.wordsCounted));
            for (size_t i = 0; i < asked; ++i) {
                const auto& [word, count] = some[i * some.size() / asked];
                ++answers.wordsCounted;
                if (const qsizetype theirs = askQtPdf(word); theirs != count)
                    differ(page, word, count, "counted, a word of QtPdf's text", theirs);
            }
        }
    }
    for (const QString& needle : options.needles) {
        search->setSearchString(searchedFor(needle));
        for (int page = 0; page < pages; ++page) {
            if (!wanted(options, page))
                continue;
            if (pastTime(QLatin1Char('"') + needle + QLatin1Char('"')))
                return;
            watchdog.at(QStringLiteral("%1 page %2 \"%3\"").arg(name).arg(page + 1).arg(needle));
            // As PageSearch asks: the count where our reader proves it (0 for a page ruled out), else
            // QtPdf through find. That last answer is QtPdf's own but for find's way to it: it is compared
            // on every N-th page only, which costs QtPdf twice.
            const std::optional<int> counted = document->hitCount(needle, page);
            const bool sampled = !options.pages.isEmpty() || page % options.every == 0;
            ++answers.given;
            if (!counted && !sampled)
                continue;
            const char* how = "QtPdf";
            if (counted)
                how =
                    *counted == 0 && document->rulesOut(searchedFor(needle), page) ? "ruled out" : "counted";
            const qsizetype ours = counted ? *counted : document->find(needle, page).size();
            const qsizetype theirs = search->resultsOnPage(page).size();
            answers.ruledOut += how[0] == 'r';
            answers.counted += how[0] == 'c';
            answers.engine += how[0] == 'Q';
            if (ours != theirs)
                differ(page, needle, ours, how, theirs);
        }
    }
    document->releaseSearch();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> parsed = parse(app.arguments().mid(1));
    if (!parsed) {
        std::fprintf(
            stderr,
            "usage: pdf_corpus_check [--corpus=DIR] [--files=LIST] [--pages=LIST] [--needles=a,b,...]\n"
            "       [--every=N] [--words=N] [--jobs=N] [--decided-only] [--per-file] [--per-page]\n"
            "       [--file-seconds=S] [--hang-seconds=S]\n");
        return 2;
    }
    const Options& options = *parsed;
    const QStringList files = listedFiles(options);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no PDFs found (corpus %s): run bench/pdf-corpus-setup\n",
                     qPrintable(options.corpus));
        return 2;
    }
    // QtPdf's search warns of every hit whose case differs from the needle's.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    const PdfSearchWarningFilter searchWarnings;

    // Alone, the largest files first, for the threads to end together; with QtPdf, in the order checked.
    std::vector<int> order(size_t(files.size()));
    for (int i = 0; i < int(files.size()); ++i)
        order[size_t(i)] = i;
    if (options.decidedOnly) {
        std::vector<qint64> sizes;
        for (const QString& file : files)
            sizes.push_back(QFileInfo(file).size());
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return sizes[size_t(a)] > sizes[size_t(b)]; });
    }
    QElapsedTimer took;
    took.start();
    Tally all;
    QMap<QString, Tally> packages;
    Answers answers;
    {
        DecisionPool pool(options, files, order);
        Watchdog watchdog(options.hangSeconds);
        for (int i = 0; i < int(files.size()); ++i) {
            const QString name = shortName(options, files[i]);
            Decisions decisions = pool.take(i);
            if (decisions.needsEngineCount) {
                watchdog.at(name + QStringLiteral(": opening"));
                decideWithEngineCount(options, files[i], decisions);
                watchdog.at({});
            }
            all.add(decisions);
            packages[packageOf(name)].add(decisions);
            if (!decisions.failure.isEmpty())
                std::printf("FAILED\t%s: %s\n", qPrintable(name), qPrintable(decisions.failure));
            if (decisions.cutShort) {
                all.cutShort.append(name);
                std::printf("CUT\t%s: our reader past %g s\n", qPrintable(name), options.fileSeconds);
            }
            if (options.perFile && decisions.failure.isEmpty())
                std::printf("FILE\t%s\tpages %d\tdecided %d\tcountable %d\n", qPrintable(name),
                            decisions.pages,
                            int(std::count(decisions.decided.begin(), decisions.decided.end(), 1)),
                            int(std::count(decisions.countable.begin(), decisions.countable.end(), 1)));
            for (int page = 0; options.perPage && page < decisions.pages; ++page) {
                if (wanted(options, page))
                    std::printf("PAGE\t%s\t%d\t%s\n", qPrintable(name), page + 1,
                                decisions.countable[size_t(page)] ? "countable"
                                : decisions.decided[size_t(page)] ? "decided"
                                                                  : "not sure");
            }
            if (!options.decidedOnly && decisions.failure.isEmpty()) {
                const qint64 before = answers.differences;
                QElapsedTimer fileTook;
                fileTook.start();
                check(options, files[i], name, decisions, watchdog, answers);
                watchdog.at({});
                std::fprintf(stderr, "[%d/%d] %s: %lld differences, %.1f s\n", i + 1, int(files.size()),
                             qPrintable(name), answers.differences - before,
                             double(fileTook.elapsed()) / 1e3);
            }
            std::fflush(stdout);
        }
    }

    std::printf("\n%-32s %6s %8s %8s %7s %9s %7s\n", "package", "files", "pages", "decided", "", "countable",
                "");
    const auto row = [](const QString& label, const Tally& tally) {
        std::printf("%-32s %6d %8d %8d %7s %9d %7s\n", qPrintable(label), tally.files, tally.pages,
                    tally.decided, qPrintable(percent(tally.decided, tally.pages)), tally.countable,
                    qPrintable(percent(tally.countable, tally.pages)));
    };
    for (auto it = packages.cbegin(); it != packages.cend(); ++it)
        row(it.key(), it.value());
    row(QStringLiteral("all"), all);
    for (auto it = all.failures.cbegin(); it != all.failures.cend(); ++it)
        std::printf("files not opened: %d (%s)\n", it.value(), qPrintable(it.key()));
    if (!all.cutShort.isEmpty())
        std::printf("files our reader did not finish within %g s: %lld\n", options.fileSeconds,
                    qint64(all.cutShort.size()));
    if (!options.decidedOnly) {
        std::printf("needles: \"%s\"\n", qPrintable(options.needles.join(QStringLiteral("\", \""))));
        std::printf("words and pairs of words of QtPdf's text of decided pages, asked of QtPdf: ruled out "
                    "%lld, counted "
                    "%lld (at most %d words and %d pairs a page)\n",
                    answers.wordsRuledOut, answers.wordsCounted, options.wordsCounted, options.wordsCounted);
        std::printf(
            "answers %lld (pages times needles); compared with QtPdf's: ruled out %lld, counted %lld, "
            "QtPdf's through find %lld (%s); files cut short %d; differences %lld\n",
            answers.given, answers.ruledOut, answers.counted, answers.engine,
            qPrintable(!options.pages.isEmpty() ? QStringLiteral("the pages named")
                       : options.every == 1     ? QStringLiteral("every page")
                                                : QStringLiteral("every %1th page").arg(options.every)),
            answers.filesCutShort, answers.differences);
    }
    std::printf("%.1f s, %d threads for our reader\n", double(took.elapsed()) / 1e3, options.jobs);
    return answers.differences > 0 ? 1 : 0;
}
