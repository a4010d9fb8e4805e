/*
 * Reads a document's per-page text through helper jobs, after first taking what the cache kept.
 * The constructor copies the source and sizes one slot per page. start() runs begin() once:
 * begin() opens and keys the file on the engine pool, adopts kept pages, then splits the span of
 * unread pages into ranges, one job each. Every page passes through take(), which refuses
 * duplicates, and reaches the document on the strand. A failed job may resubmit the rest of its
 * range; when no job is left, finish() runs keep(), which writes to the cache only if pages
 * arrived since it was last read or written.
 */
#include "pdfengine/text/PageTextReading.h"

#include "core/RegularFile.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/TextHelperSide.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <sys/mman.h>

// The result of open() on a pool thread: file is set only once a key exists, and kept only when a
// cache was given.
struct PageTextReading::Opened {
    std::shared_ptr<const FileDescriptor> file;
    std::optional<PageTextKey> key;
    std::optional<KeptPageText> kept;
};

namespace {

// Bytes in memory as a file the helpers can open (an anonymous one, gone with its last descriptor).
FileDescriptor memoryFile(const QByteArray& bytes) {
    FileDescriptor fd(memfd_create("tavrin-pdf-text", MFD_CLOEXEC));
    // A failed create or write returns an empty descriptor, which open() treats as no file.
    if (!fd.isOpen() || !TextHelperSide::toDescriptor(fd.get())(bytes))
        return FileDescriptor();
    return fd;
}

// The file the document was opened from, if it is still a regular file: something else put in its
// place (a FIFO) is never waited for.
FileDescriptor regularFile(const QString& path) {
    auto opened = RegularFile::open(path);
    return opened ? std::move(opened->fd) : FileDescriptor();
}

} // namespace

PageTextReading::PageTextReading(std::shared_ptr<TextHelperPool> helpers,
                                 std::shared_ptr<const PageTextCache> cache,
                                 std::shared_ptr<PdfDocument> document, QObject* parent)
    : QObject(parent), m_helpers(std::move(helpers)), m_cache(std::move(cache)),
      m_document(std::move(document)), m_toDocument(&PdfEngineThreads::pool()) {
    // A null document gives no pages, so begin() finds nothing unread and finishes at once.
    const int pages = m_document ? m_document->pageCount() : 0;
    if (m_document)
        m_source = {m_document->sourcePath(), m_document->sourceBytes()};
    m_texts.resize(pages);
    // -1 means the character count is not known, the same answer characterCount() gives out of
    // range.
    m_counts.fill(-1, pages);
}

PageTextReading::~PageTextReading() {
    // Cancelling first stops the pool from calling back into this object; keep() then saves what
    // was read.
    for (TextHelperPool::JobId id : m_jobs)
        m_helpers->cancel(id);
    keep();
    PdfDocument::releaseOffThread(std::move(m_document));
}

void PageTextReading::start() {
    if (m_started)
        return;
    m_started = true;
    begin();
}

std::optional<QString> PageTextReading::text(int page) const {
    // Out of range and not yet read give the same empty answer.
    return page >= 0 && page < m_texts.size() ? m_texts[page] : std::nullopt;
}

PageTextReading::Opened PageTextReading::open(const Source& source,
                                              std::shared_ptr<const PageTextCache> cache, int pageCount) {
    Opened opened;
    // An empty path means the document came from memory: its bytes go into an anonymous file so
    // helpers open it like any other.
    FileDescriptor fd = source.path.isEmpty() ? memoryFile(source.bytes) : regularFile(source.path);
    if (!fd.isOpen())
        return opened;
    opened.key = source.path.isEmpty() ? PageTextKey::ofBytes(source.bytes) : PageTextKey::ofFile(fd.get());
    if (!opened.key)
        return opened;
    // Shared, so each job keeps the descriptor open until that job ends.
    opened.file = std::make_shared<const FileDescriptor>(std::move(fd));
    if (cache)
        opened.kept = cache->read(*opened.key, pageCount);
    return opened;
}

QCoro::Task<> PageTextReading::begin() {
    QPointer<PageTextReading> self(this);
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<Opened> opening =
        QtConcurrent::run(&PdfEngineThreads::pool(), &PageTextReading::open, m_source, m_cache, pageCount());
    const Opened opened = co_await opening;
    // The object may have been destroyed while open() ran.
    if (!self)
        co_return;
    m_key = opened.key;
    m_file = opened.file;
    if (opened.kept) {
        // One job hands the document every kept page.
        QList<int> kept;
        for (int page = 0; page < pageCount(); ++page) {
            // take() also counts the page and sets m_unkept, which is cleared below because these
            // pages are already in the cache.
            if (opened.kept->pages[page] &&
                take(page, *opened.kept->pages[page], opened.kept->characterCount(page)))
                kept.append(page);
        }
        // The lists are captured by value, so later takes do not touch what the pool thread reads.
        m_toDocument.post([document = m_document, texts = m_texts, counts = m_counts, kept] {
            for (int page : kept)
                document->setPageText(page, *texts[page], counts[page]);
        });
        m_unkept = false;
    }
    const auto firstUnread = std::find(m_texts.begin(), m_texts.end(), std::nullopt);
    if (!m_file || firstUnread == m_texts.end()) {
        finish();
        co_return;
    }
    // Pages between first and end that were kept get read again, and take() drops them.
    const int first = int(firstUnread - m_texts.begin());
    const int end =
        int(std::find_if(m_texts.rbegin(), m_texts.rend(), [](const auto& t) { return !t; }).base() -
            m_texts.begin());
    const int span = end - first;
    // A ceiling division, clamped. With 180 unread pages, 32 per helper and 4 helpers,
    // ceil(180/32) = 6 becomes 4, giving ranges 0–45, 45–90, 90–135 and 135–180 after first.
    const int helpers =
        std::clamp((span + kMinPagesPerHelper - 1) / kMinPagesPerHelper, 1, m_helpers->maxHelpers());
    for (int i = 0; i < helpers; ++i)
        readRange(first + int(qint64(span) * i / helpers), first + int(qint64(span) * (i + 1) / helpers));
}

bool PageTextReading::take(int page, const QString& text, int characterCount) {
    // False for a page already taken or out of range, so the caller posts nothing.
    if (page < 0 || page >= m_texts.size() || m_texts[page])
        return false;
    m_texts[page] = text;
    m_counts[page] = characterCount;
    ++m_read;
    m_unkept = true;
    return true;
}

void PageTextReading::deliver(int page, const QString& text, int characterCount) {
    if (take(page, text, characterCount))
        m_toDocument.post([document = m_document, page, text, characterCount] {
            document->setPageText(page, text, characterCount);
        });
}

void PageTextReading::readRange(int first, int end) {
    // The id is filled in only after submit() returns, so onEnd reads it through the shared
    // pointer.
    auto id = std::make_shared<TextHelperPool::JobId>(0);
    TextHelperPool::Job job;
    job.document = m_file;
    job.range = {first, end, pageCount()};
    // Captures this; the destructor's cancel() stops the pool from calling it afterwards.
    job.onPage = [this](int page, const QString& text, int characterCount) {
        deliver(page, text, characterCount);
    };
    job.onEnd = [this, id, end](TextHelperEnd how, int next) {
        rangeEnded(*id, end, how, next);
    };
    *id = m_helpers->submit(std::move(job));
    m_jobs.insert(*id);
}

void PageTextReading::rangeEnded(TextHelperPool::JobId id, int end, TextHelperEnd how, int next) {
    m_jobs.erase(id);
    // The page its helper failed on is left to QtPdf's own search; the rest of its range is read again.
    if (how == TextHelperEnd::Failed && next < end && ++m_failures < kMaxFailures && next + 1 < end)
        readRange(next + 1, end);
    // Any retry is submitted before this check, so finish() waits for it.
    if (m_jobs.empty())
        finish();
}

void PageTextReading::finish() {
    m_finished = true;
    keep();
    Q_EMIT finished();
}

void PageTextReading::keep() {
    // With no cache, no key, or nothing new, nothing is written.
    if (!m_cache || !m_key || !m_unkept)
        return;
    m_unkept = false;
    // Unread pages stay empty in the copy, so the next opening reads them again.
    QThreadPool::globalInstance()->start(
        [cache = m_cache, key = *m_key, kept = KeptPageText{m_texts, m_counts}] { cache->write(key, kept); });
}
