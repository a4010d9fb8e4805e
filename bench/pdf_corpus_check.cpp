// The find bar's answers against QtPdf's own on a corpus of real PDFs (bench/pdf-corpus-setup fetches
// one): the safety net for ruling pages out of a search by the engine's own text of them. A wrong "no hit"
// there is a defect no fixture may show.
//
// File by file (QtPdf runs one call at a time anyway), every page's text is read as a helper process reads
// it (the engine's text, PdfEngineDocument::allText, from a second engine document of the file) and given
// to the PdfDocument (setPageText). Then for every needle and page, the find bar's answer as PageSearch
// gets it: none for a page ruled out, else PdfDocument::find (QtPdf). Every page ruled out is compared with
// the hits of QtPdf's own search model on the page (the second document, searched with nothing of ours
// before it); an answer through find is QtPdf's but for find's way to it, and is compared on every
// --every'th page (20). And every word of QtPdf's own text of a page, and every pair of words, that the
// find bar would rule out is asked of QtPdf's search on the page: a hit there is a wrong "no hit" for a
// needle beyond the list. Every difference is printed as it is found; the exit status is 1 when there is
// one. Encrypted copies (mutool clean -E rc4-128 -U "" ...) are checked the same way with --corpus.
//
// Hostile files: a file PdfDocument does not open (a damaged page tree is refused before QtPdf sees it) is
// counted and skipped; a file whose pages take longer than --file-seconds is cut short (and said so); a
// single call that does not return within --hang-seconds ends the program, naming the file and page.
//
//   ./pdf_corpus_check [--corpus=DIR] [--files=LIST] [--pages=LIST] [--needles=a,b,...] [--every=N]
//                      [--text-only] [--file-seconds=S] [--hang-seconds=S]
//
// --corpus: the folder of PDFs (by default the setup script's: $TAVRIN_PDF_CORPUS/tree, or
// ~/.cache/tavrin-pdf-corpus/tree); --files: comma-separated PDFs or folders (relative to the corpus or
// absolute), or a text file listing them one a line; --pages: 1-based page numbers to look at only (a
// reproduction). Pages are printed 1-based. --text-only gives each page's text without the engine's count
// of its characters (which tells more texts whole).

#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineDocument.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfSearchWarningFilter.h"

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
    // Common and absent words, ligatures, a quote, marks, a digit, phrases (some whose first word overlaps
    // itself, one after a space, whose words QtPdf finds apart) and a word with a letter beyond ASCII.
    QStringList needles = {QStringLiteral("the"),    QStringLiteral("fi"),      QStringLiteral("fl"),
                           QStringLiteral("e"),      QStringLiteral("zqxv"),    QStringLiteral("ing"),
                           QStringLiteral("s."),     QStringLiteral("{"),       QStringLiteral("1"),
                           QStringLiteral("'"),      QStringLiteral("of the"),  QString::fromUtf16(u"façade"),
                           QStringLiteral("00 and"), QStringLiteral("1.1 The"), QStringLiteral("0 and"),
                           QStringLiteral("e e"),    QStringLiteral("the the"), QStringLiteral(" the of")};
    int every = 20;
    bool textOnly = false; // give each page's text without the engine's count of its characters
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
        else if (argument == QLatin1String("--text-only"))
            options.textOnly = true;
        else if (auto seconds = value("--file-seconds"))
            options.fileSeconds = seconds->toDouble(&ok);
        else if (auto seconds = value("--hang-seconds"))
            options.hangSeconds = seconds->toDouble(&ok);
        else
            return std::nullopt;
        if (!ok || options.every < 1 || options.fileSeconds <= 0 || options.hangSeconds <= 0)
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

// A file's name in the corpus.
QString shortName(const Options& options, const QString& path) {
    const QString relative = QDir(options.corpus).relativeFilePath(path);
    return relative.startsWith(QLatin1String("..")) ? path : relative;
}

bool wanted(const Options& options, int page) {
    return options.pages.isEmpty() || options.pages.contains(page);
}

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

QString percent(qint64 part, qint64 whole) {
    return QString::number(whole > 0 ? 100.0 * double(part) / double(whole) : 0.0, 'f', 1) + QLatin1Char('%');
}

struct Answers {
    int files = 0;
    int pages = 0;
    int pagesRuling = 0;      // pages whose engine text rules needles out (the rest always go to QtPdf)
    qint64 given = 0;         // pages times needles
    qint64 ruledOut = 0;      // compared with QtPdf's hits
    qint64 engine = 0;        // through find (QtPdf), compared on sampled pages
    qint64 wordsRuledOut = 0; // words of QtPdf's text ruled out, each asked of QtPdf
    qint64 differences = 0;
    int filesCutShort = 0;
    QMap<QString, int> failures; // files not opened, by reason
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

// QtPdf's own hits for the needle on the page, as find() keeps them (a hit without rectangles is none).
qsizetype qtPdfHits(PdfEngineSearch& search, int page) {
    const QList<QList<QRectF>> hits = search.resultsOnPage(page);
    return std::count_if(hits.begin(), hits.end(), [](const QList<QRectF>& hit) { return !hit.isEmpty(); });
}

// The find bar's answers on the file's pages, with every page's engine text given as a helper process
// gives it, against QtPdf's own hits.
void check(const Options& options, const QString& path, const QString& name, Watchdog& watchdog,
           Answers& answers) {
    watchdog.at(name + QStringLiteral(": opening"));
    auto loaded = PdfDocument::load(path);
    if (!loaded) {
        ++answers.failures[pdfOpenFailureText(loaded.error())];
        std::printf("FAILED\t%s: %s\n", qPrintable(name), qPrintable(pdfOpenFailureText(loaded.error())));
        return;
    }
    std::unique_ptr<PdfDocument> document = std::move(loaded).value();
    QFile engineFile(path);
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engineFile.open(QIODevice::ReadOnly) || !engine ||
        engine.value()->load(&engineFile) != PdfEngineLoad::Loaded ||
        engine.value()->pageCount() != document->pageCount()) {
        std::printf("SKIP\t%s: QtPdf's second document did not open alike\n", qPrintable(name));
        return;
    }
    ++answers.files;
    const std::unique_ptr<PdfEngineSearch> search = engine.value()->makeSearch();
    const int pages = document->pageCount();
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
        std::printf("DIFF\t%s\tpage %d\t\"%s\"\tours %lld (%s)\tQtPdf %lld\n", qPrintable(name), page + 1,
                    qPrintable(needle), qint64(ours), how, qint64(theirs));
        std::fflush(stdout);
    };
    // Every page's text as the engine reads it, given as a helper process gives it (and the words of it).
    std::vector<QString> texts(static_cast<size_t>(pages));
    for (int page = 0; page < pages; ++page) {
        if (!wanted(options, page))
            continue;
        watchdog.at(QStringLiteral("%1 page %2: QtPdf's text").arg(name).arg(page + 1));
        const PdfEngineSelection all = engine.value()->allText(page);
        texts[size_t(page)] = all.valid ? all.text : QString();
        document->setPageText(page, texts[size_t(page)],
                              options.textOnly ? -1 : (all.valid ? all.endIndex - all.startIndex : 0));
        ++answers.pages;
        answers.pagesRuling += document->rulesOut(QStringLiteral("\u00FEq\u00FEz"), page);
    }
    // Every word (and pair of words) of QtPdf's own text of a page that the find bar would rule out is
    // asked of QtPdf's search: beyond the needles, any word the rule-out loses.
    for (int page = 0; page < pages; ++page) {
        if (!wanted(options, page))
            continue;
        if (pastTime(QStringLiteral("page %1's words").arg(page + 1)))
            return;
        for (const QString& word : wordsOf(texts[size_t(page)])) {
            if (!document->rulesOut(word, page))
                continue;
            ++answers.wordsRuledOut;
            watchdog.at(QStringLiteral("%1 page %2 \"%3\"").arg(name).arg(page + 1).arg(word));
            search->setSearchString(searchedFor(word));
            if (const qsizetype theirs = qtPdfHits(*search, page); theirs > 0)
                differ(page, word, 0, "ruled out, a word of QtPdf's text", theirs);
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
            // As PageSearch asks: a page ruled out has none, any other is QtPdf's through find. That last
            // answer is QtPdf's own but for find's way to it: it is compared on every N-th page only,
            // which costs QtPdf twice.
            const bool ruledOut = document->rulesOut(needle, page);
            const bool sampled = !options.pages.isEmpty() || page % options.every == 0;
            ++answers.given;
            if (!ruledOut && !sampled)
                continue;
            const qsizetype ours = ruledOut ? 0 : document->find(needle, page).size();
            const qsizetype theirs = qtPdfHits(*search, page);
            answers.ruledOut += ruledOut;
            answers.engine += !ruledOut;
            if (ours != theirs)
                differ(page, needle, ours, ruledOut ? "ruled out" : "QtPdf", theirs);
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
            "       [--every=N] [--text-only] [--file-seconds=S] [--hang-seconds=S]\n");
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

    QElapsedTimer took;
    took.start();
    Answers answers;
    {
        Watchdog watchdog(options.hangSeconds);
        for (int i = 0; i < int(files.size()); ++i) {
            const QString name = shortName(options, files[i]);
            const qint64 before = answers.differences;
            QElapsedTimer fileTook;
            fileTook.start();
            check(options, files[i], name, watchdog, answers);
            watchdog.at({});
            std::fprintf(stderr, "[%d/%d] %s: %lld differences, %.1f s\n", i + 1, int(files.size()),
                         qPrintable(name), answers.differences - before, double(fileTook.elapsed()) / 1e3);
            std::fflush(stdout);
        }
    }
    std::printf("\nfiles %d, pages %d, pages whose engine text rules needles out %d (%s)\n", answers.files,
                answers.pages, answers.pagesRuling, qPrintable(percent(answers.pagesRuling, answers.pages)));
    for (auto it = answers.failures.cbegin(); it != answers.failures.cend(); ++it)
        std::printf("files not opened: %d (%s)\n", it.value(), qPrintable(it.key()));
    std::printf("needles: \"%s\"\n", qPrintable(options.needles.join(QStringLiteral("\", \""))));
    std::printf("words and pairs of words of QtPdf's text ruled out, asked of QtPdf: %lld\n",
                answers.wordsRuledOut);
    std::printf("answers %lld (pages times needles); compared with QtPdf's: ruled out %lld, QtPdf's through "
                "find %lld (%s); files cut short %d; differences %lld\n",
                answers.given, answers.ruledOut, answers.engine,
                qPrintable(!options.pages.isEmpty() ? QStringLiteral("the pages named")
                           : options.every == 1     ? QStringLiteral("every page")
                                                    : QStringLiteral("every %1th page").arg(options.every)),
                answers.filesCutShort, answers.differences);
    std::printf("%.1f s\n", double(took.elapsed()) / 1e3);
    return answers.differences > 0 ? 1 : 0;
}
