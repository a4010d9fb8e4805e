#include "pdfengine/PdfPageTexts.h"

#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfTextCache.h"
#include "pdfengine/PdfTextHelperRun.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>

struct PdfPageTexts::Opened {
    std::shared_ptr<const FileDescriptor> document;
    std::optional<PdfTextKey> key;
    std::optional<PdfKeptText> kept;
};

namespace {

// Bytes in memory as a file the helpers can open (an anonymous one, gone with its last descriptor).
FileDescriptor memoryFile(const QByteArray& bytes) {
    FileDescriptor fd(memfd_create("tavrin-pdf-text", MFD_CLOEXEC));
    if (!fd.isOpen() || !PdfTextHelperRun::toDescriptor(fd.get())(bytes))
        return FileDescriptor();
    return fd;
}

} // namespace

PdfPageTexts::PdfPageTexts(std::shared_ptr<PdfTextHelpers> helpers, std::shared_ptr<const PdfTextCache> cache,
                           PdfTextSource source, int pageCount, QObject* parent)
    : QObject(parent), m_helpers(std::move(helpers)), m_cache(std::move(cache)), m_source(std::move(source)),
      m_texts(std::max(pageCount, 0)), m_counts(std::max(pageCount, 0), -1) {}

PdfPageTexts::~PdfPageTexts() {
    for (PdfTextHelpers::JobId id : m_jobs)
        m_helpers->cancel(id);
    keep();
}

void PdfPageTexts::start() {
    if (m_started)
        return;
    m_started = true;
    begin();
}

std::optional<QString> PdfPageTexts::text(int page) const {
    return page >= 0 && page < m_texts.size() ? m_texts[page] : std::nullopt;
}

void PdfPageTexts::pause() {
    m_helpers->pause();
}

void PdfPageTexts::resume() {
    m_helpers->resume();
}

std::shared_ptr<PdfTextHelperPause> PdfPageTexts::pauseControl() const {
    return m_helpers->pauseControl();
}

PdfPageTexts::Opened PdfPageTexts::open(const PdfTextSource& source,
                                        std::shared_ptr<const PdfTextCache> cache, int pageCount) {
    Opened opened;
    FileDescriptor fd =
        source.path.isEmpty()
            ? memoryFile(source.bytes)
            : FileDescriptor(::open(QFile::encodeName(source.path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return opened;
    opened.key = source.key;
    if (!opened.key)
        opened.key = source.path.isEmpty() ? PdfTextKey::ofBytes(source.bytes) : PdfTextKey::ofFile(fd.get());
    if (!opened.key)
        return opened;
    opened.document = std::make_shared<const FileDescriptor>(std::move(fd));
    if (cache)
        opened.kept = cache->read(*opened.key, pageCount);
    return opened;
}

QCoro::Task<> PdfPageTexts::begin() {
    QPointer<PdfPageTexts> self(this);
    const Opened opened = co_await QtConcurrent::run(&PdfEngineThreads::pool(), &PdfPageTexts::open, m_source,
                                                     m_cache, pageCount());
    if (!self)
        co_return;
    m_key = opened.key;
    m_document = opened.document;
    if (opened.kept) {
        for (int page = 0; page < pageCount(); ++page) {
            if (opened.kept->pages[page])
                deliver(page, *opened.kept->pages[page], opened.kept->characterCount(page));
        }
        m_unkept = false;
    }
    const auto firstUnread = std::find(m_texts.begin(), m_texts.end(), std::nullopt);
    if (!m_document || firstUnread == m_texts.end()) {
        finish();
        co_return;
    }
    const int first = int(firstUnread - m_texts.begin());
    const int end =
        int(std::find_if(m_texts.rbegin(), m_texts.rend(), [](const auto& t) { return !t; }).base() -
            m_texts.begin());
    const int span = end - first;
    const int helpers =
        std::clamp((span + kMinPagesPerHelper - 1) / kMinPagesPerHelper, 1, m_helpers->maxHelpers());
    for (int i = 0; i < helpers; ++i)
        readRange(first + int(qint64(span) * i / helpers), first + int(qint64(span) * (i + 1) / helpers));
}

void PdfPageTexts::deliver(int page, const QString& text, int characterCount) {
    if (page < 0 || page >= m_texts.size() || m_texts[page])
        return;
    m_texts[page] = text;
    m_counts[page] = characterCount;
    ++m_read;
    m_unkept = true;
    Q_EMIT pageText(page, text, characterCount);
}

void PdfPageTexts::readRange(int first, int end) {
    auto id = std::make_shared<PdfTextHelpers::JobId>(0);
    PdfTextHelpers::Job job;
    job.document = m_document;
    job.range = {first, end, pageCount()};
    job.onPage = [this](int page, const QString& text, int characterCount) {
        deliver(page, text, characterCount);
    };
    job.onEnd = [this, id, end](PdfTextHelperEnd how, int next) {
        rangeEnded(*id, end, how, next);
    };
    *id = m_helpers->submit(std::move(job));
    m_jobs.insert(*id);
}

void PdfPageTexts::rangeEnded(PdfTextHelpers::JobId id, int end, PdfTextHelperEnd how, int next) {
    m_jobs.erase(id);
    // The page its helper failed on is left to QtPdf's own search; the rest of its range is read again.
    if (how == PdfTextHelperEnd::Failed && next < end && ++m_failures < kMaxFailures && next + 1 < end)
        readRange(next + 1, end);
    if (m_jobs.empty())
        finish();
}

void PdfPageTexts::finish() {
    m_finished = true;
    keep();
    Q_EMIT finished();
}

void PdfPageTexts::keep() {
    if (!m_cache || !m_key || !m_unkept)
        return;
    m_unkept = false;
    QThreadPool::globalInstance()->start(
        [cache = m_cache, key = *m_key, kept = PdfKeptText{m_texts, m_counts}] { cache->write(key, kept); });
}
