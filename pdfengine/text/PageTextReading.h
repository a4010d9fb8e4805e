#pragma once

#include "pdfengine/PdfKeptText.h"
#include "pdfengine/PdfTextHelpers.h"
#include "pdfengine/PdfTextKey.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <set>

class PdfTextCache;
class PdfTextHelperPause;

// The document a PdfPageTexts reads: a file, or the bytes of one, with its key when known already.
struct PdfTextSource {
    QString path;
    QByteArray bytes; // used when path is empty
    std::optional<PdfTextKey> key;
};

// The PDF engine's own text of every page of one open document (what PdfEngineDocument::allText gives),
// read once, out of process, and kept:
// 1. start() opens the file and computes its key (SHA-256 of its bytes and the engine) off the GUI
//    thread, then delivers every page the cache kept under that key at once (pageText);
// 2. the pages not kept are read by text helpers (PdfTextHelpers: at most a few at a time, at the
//    idle priority, the document split into ranges of pages among them) and delivered as each comes;
// 3. a helper that crashes, hangs past its time limit or writes what it should not costs only itself:
//    the page it was on stays not read (for QtPdf's own search), and the pages after it are given to
//    a new helper, a few times at most. Nothing a helper did not deliver whole and checked is taken;
// 4. once no page is left to read (finished()), or when the object goes before that, what was read is
//    kept in the cache (on the global pool, which the program's end waits for), pages not read marked
//    so, to be read again when the document is opened next.
// Lives on the GUI thread; nothing it does there blocks. Its end cancels its helpers (each killed,
// waited for by no one) and never waits.
class PdfPageTexts : public QObject {
    Q_OBJECT
public:
    // cache may be null: nothing is kept on disk.
    PdfPageTexts(std::shared_ptr<PdfTextHelpers> helpers, std::shared_ptr<const PdfTextCache> cache,
                 PdfTextSource source, int pageCount, QObject* parent = nullptr);
    ~PdfPageTexts() override;

    // Starts reading (once).
    void start();

    int pageCount() const { return int(m_texts.size()); }
    // A page's text, once delivered; nothing for a page not read (yet, or ever).
    std::optional<QString> text(int page) const;
    int pagesRead() const { return m_read; }
    // No page is left to come.
    bool isFinished() const { return m_finished; }
    // The key the text is kept under, once start() has computed it.
    const std::optional<PdfTextKey>& key() const { return m_key; }

    // While the view renders: stops every helper of the program (counted, any thread; the same as
    // PdfTextHelpers::pause). A renderer may hold pauseControl() instead, which outlives this object.
    void pause();
    void resume();
    std::shared_ptr<PdfTextHelperPause> pauseControl() const;

    // Pages each helper reads at least: a helper starts in about 50 ms, the time of tens of pages.
    static constexpr int kMinPagesPerHelper = 32;
    // Helpers that may fail on one document before its other pages are left unread.
    static constexpr int kMaxFailures = 3;

Q_SIGNALS:
    // A page's text, from the cache or a helper; once per page. characterCount: the engine's count of
    // its characters (PdfDocument::setPageText's), -1 when not known.
    void pageText(int page, const QString& text, int characterCount);
    // Once, when no more pages will come.
    void finished();

private:
    struct Opened;
    static Opened open(const PdfTextSource& source, std::shared_ptr<const PdfTextCache> cache, int pageCount);
    QCoro::Task<> begin();
    void deliver(int page, const QString& text, int characterCount);
    void readRange(int first, int end);
    void rangeEnded(PdfTextHelpers::JobId id, int end, PdfTextHelperEnd how, int next);
    void finish();
    void keep();

    std::shared_ptr<PdfTextHelpers> m_helpers;
    std::shared_ptr<const PdfTextCache> m_cache;
    PdfTextSource m_source;
    QList<std::optional<QString>> m_texts;
    QList<int> m_counts;
    std::optional<PdfTextKey> m_key;
    std::shared_ptr<const FileDescriptor> m_document;
    std::set<PdfTextHelpers::JobId> m_jobs;
    int m_read = 0;
    int m_failures = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_unkept = false; // pages read since the cache was read or written
};
