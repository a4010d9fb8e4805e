#pragma once

#include "core/Strand.h"
#include "pdfengine/text/KeptPageText.h"
#include "pdfengine/text/PageTextKey.h"
#include "pdfengine/text/TextHelperPool.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <set>

class PageTextCache;
class PdfDocument;

// The reading of one open document's text: the PDF engine's own text of every page (what
// PdfEngineDocument::allText gives), read once, out of process, kept, and handed to the document
// (PdfDocument::setPageText) for its searches:
// 1. start() opens the file the document was opened from (or puts the bytes it was opened from into an
//    anonymous file) and computes its key (SHA-256 of its bytes and the engine) off the GUI thread, then
//    hands the document every page the cache kept under that key at once;
// 2. the pages not kept are read by text helpers (TextHelperPool: at most a few at a time, at a low
//    priority, the document split into ranges of pages among them) and handed over as each comes;
// 3. a helper that crashes, hangs past its time limit or writes what it should not costs only itself:
//    the page it was on stays not read (for QtPdf's own search), and the pages after it are given to
//    a new helper, a few times at most. Nothing a helper did not deliver whole and checked is taken;
// 4. once no page is left to read (finished()), or when the object goes before that, what was read is
//    kept in the cache (on the global pool, which the program's end waits for), pages not read marked
//    so, to be read again when the document is opened next.
// Pages reach the document in the order they came, on the engine's pool (keying a page's text costs
// microseconds a kilobyte, a long kept text tens of milliseconds), one job at a time. Lives on the GUI
// thread; nothing it does there blocks. Its end cancels its helpers (each killed, waited for by no one)
// and never waits.
class PageTextReading : public QObject {
    Q_OBJECT
public:
    // cache may be null: nothing is kept on disk.
    PageTextReading(std::shared_ptr<TextHelperPool> helpers, std::shared_ptr<const PageTextCache> cache,
                    std::shared_ptr<PdfDocument> document, QObject* parent = nullptr);
    ~PageTextReading() override;

    // Starts reading (once).
    void start();

    int pageCount() const { return int(m_texts.size()); }
    // A page's text and the engine's count of its characters (-1 when not known), once delivered;
    // nothing for a page not read (yet, or ever).
    std::optional<QString> text(int page) const;
    int characterCount(int page) const { return page >= 0 && page < m_counts.size() ? m_counts[page] : -1; }
    int pagesRead() const { return m_read; }
    // No page is left to come.
    bool isFinished() const { return m_finished; }
    // The key the text is kept under, once start() has computed it.
    const std::optional<PageTextKey>& key() const { return m_key; }
    // Blocks until every page delivered so far is in the document: for tests and benchmarks.
    void waitUntilHandedOver() { m_toDocument.wait(); }

    // Pages each helper reads at least: a helper starts in about 50 ms, the time of tens of pages.
    static constexpr int kMinPagesPerHelper = 32;
    // Helpers that may fail on one document before its other pages are left unread.
    static constexpr int kMaxFailures = 3;

Q_SIGNALS:
    // Once, when no more pages will come.
    void finished();

private:
    struct Source {
        QString path;
        QByteArray bytes; // used when path is empty
    };
    struct Opened;
    static Opened open(const Source& source, std::shared_ptr<const PageTextCache> cache, int pageCount);
    QCoro::Task<> begin();
    bool take(int page, const QString& text, int characterCount);
    void deliver(int page, const QString& text, int characterCount);
    void readRange(int first, int end);
    void rangeEnded(TextHelperPool::JobId id, int end, TextHelperEnd how, int next);
    void finish();
    void keep();

    std::shared_ptr<TextHelperPool> m_helpers;
    std::shared_ptr<const PageTextCache> m_cache;
    std::shared_ptr<PdfDocument> m_document;
    Source m_source;
    Strand m_toDocument;
    QList<std::optional<QString>> m_texts;
    QList<int> m_counts;
    std::optional<PageTextKey> m_key;
    std::shared_ptr<const FileDescriptor> m_file;
    std::set<TextHelperPool::JobId> m_jobs;
    int m_read = 0;
    int m_failures = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_unkept = false; // pages read since the cache was read or written
};
