/*
 * Implements a PDF document whose parsing, drawing and text work run in a page helper process
 * taken from PdfEngineHelpers. beginLoad may send the Open call early with a descriptor of the
 * file. load then takes that answer, or opens the document in a fresh helper, and records the page
 * count and the first page's size. Each later query goes through ask. ask holds m_calling so that
 * one call runs at a time, reopens the document in a new helper after a failure, and remembers
 * pages that failed. m_state guards the helper pointers and flags that interrupt() uses to kill a
 * helper while a call is under way.
 */
#include "pdfengine/helper/PdfHelperDocument.h"

#include "pdfengine/helper/PdfEngineHelper.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QFile>
#include <QIODevice>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using PdfHelperCalls::Call;
using PdfHelperCalls::Kind;

namespace {

// The search of a helper's document: the needle kept here, each page asked of the helper.
class HelperSearch final : public PdfEngineSearch {
public:
    // Keeps a raw pointer, so the document must outlive the search.
    explicit HelperSearch(PdfHelperDocument* document) : m_document(document) {}
    QString searchString() const override { return m_needle; }
    void setSearchString(const QString& needle) override { m_needle = needle; }
    QList<QList<QRectF>> resultsOnPage(int page) override { return m_document->find(page, m_needle); }

private:
    PdfHelperDocument* m_document;
    QString m_needle;
};

// Page -1 means no page, so ask records no page as failed for such a call.
Call callOf(Kind kind, int page = -1) {
    Call call;
    call.kind = kind;
    call.page = page;
    return call;
}

// A descriptor of the file's own, with a position of its own (the program's reads of the file never
// move the helper's), or the device's bytes in a memory file.
FileDescriptor descriptorFor(QIODevice* device) {
    // Reopening through /proc/self/fd gives a new open file with its own offset. If that fails, a
    // duplicate shares the offset. Any other device is copied 1 MiB at a time into an anonymous
    // memory file, and a failed seek or write gives a closed descriptor.
    if (auto* file = qobject_cast<QFile*>(device); file && file->handle() >= 0) {
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(file->handle());
        FileDescriptor reopened(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        if (reopened.isOpen())
            return reopened;
        return FileDescriptor(fcntl(file->handle(), F_DUPFD_CLOEXEC, 0));
    }
    FileDescriptor memory(memfd_create("tavrin-document", MFD_CLOEXEC));
    if (!memory.isOpen() || !device->seek(0))
        return {};
    QByteArray chunk;
    while (!(chunk = device->read(1 << 20)).isEmpty()) {
        for (qsizetype at = 0; at < chunk.size();) {
            // Partial writes are resumed from where they stopped.
            const ssize_t written = ::write(memory.get(), chunk.constData() + at, size_t(chunk.size() - at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return {};
            at += written;
        }
    }
    return memory;
}

} // namespace

PdfHelperDocument::PdfHelperDocument(std::shared_ptr<PdfEngineHelpers> helpers)
    : m_helpers(std::move(helpers)) {}

PdfHelperDocument::~PdfHelperDocument() = default;

// This is the opened helper or, during a load, the one still opening; 0 when there is neither.
pid_t PdfHelperDocument::helperPid() const {
    QMutexLocker lock(&m_state);
    const std::shared_ptr<PdfEngineHelper>& helper = m_helper ? m_helper : m_opening;
    return helper ? helper->pid() : 0;
}

// Starts a watch on the helper's time first. With `sent`, it only waits for the answer to that
// earlier Open call; otherwise it sends Open with m_file. Page count -1 is passed because no
// document is open yet.
std::optional<PdfHelperCalls::Answer> PdfHelperDocument::open(const std::shared_ptr<PdfEngineHelper>& helper,
                                                              bool* timedOut, std::optional<quint32> sent) {
    const PdfEngineHelpers::Watched watched = m_helpers->watch(helper);
    const Call call = callOf(Kind::Open);
    auto answered = sent ? helper->receive(call, *sent, -1) : helper->call(call, -1, m_file.get());
    *timedOut = watched.timedOut();
    if (!answered) {
        qWarning("The page helper failed on the document: %s", qPrintable(answered.error()));
        return std::nullopt;
    }
    return answered->answer;
}

// Failures here stay silent; load() makes the file and takes a helper itself.
void PdfHelperDocument::beginLoad(QIODevice* device) {
    QMutexLocker calling(&m_calling);
    m_file = descriptorFor(device);
    if (!m_file.isOpen())
        return;
    auto taken = m_helpers->take();
    if (!taken)
        return;
    // A helper gone already is left to load(), which takes another.
    if (const auto sent = (*taken)->send(callOf(Kind::Open), m_file.get())) {
        QMutexLocker lock(&m_state);
        m_opening = *taken;
        m_openingCall = *sent;
    }
}

// When beginLoad left a helper opening, the descriptor it made is kept. Otherwise one is made
// here.
PdfEngineLoad PdfHelperDocument::load(QIODevice* device) {
    QMutexLocker calling(&m_calling);
    if (!m_opening)
        m_file = descriptorFor(device);
    if (!m_file.isOpen())
        return PdfEngineLoad::NotOpened;
    std::optional<PdfHelperCalls::Answer> answer;
    // A helper gone before it answered (not one killed for its time) may have died of something else
    // (a spare ended by someone): one more, fresh, is asked.
    bool timedOut = false;
    // There are at most two attempts, stopping at any answer or at a timeout. For example, if the
    // first helper exits before answering without timing out, a second, fresh one is asked.
    for (int attempt = 0; attempt < 2 && !answer && !timedOut; ++attempt) {
        std::shared_ptr<PdfEngineHelper> helper;
        {
            QMutexLocker lock(&m_state);
            // The pending helper is taken only once, so a second attempt always takes a fresh
            // helper along with its own send.
            helper = std::exchange(m_opening, nullptr);
        }
        std::optional<quint32> sent;
        if (helper) {
            sent = m_openingCall;
        } else {
            auto taken = m_helpers->take();
            if (!taken) {
                qWarning("The page helper could not run: %s", qPrintable(taken.error()));
                return PdfEngineLoad::NoEngine;
            }
            helper = *taken;
        }
        answer = open(helper, &timedOut, sent);
        // Only an Opened answer keeps the helper; after NotOpened, none is listed.
        if (answer && answer->kind == Kind::Opened) {
            QMutexLocker lock(&m_state);
            m_helper = helper;
        }
    }
    if (!answer)
        return PdfEngineLoad::NotOpened;
    if (answer->kind == Kind::NotOpened)
        return answer->refusal;
    m_pageCount = answer->pageCount;
    m_firstPageSize = answer->firstPageSize;
    return PdfEngineLoad::Loaded;
}

// Reuses the listed helper unless it has failed. Otherwise it opens the document in a fresh one
// and accepts it only when it counts the same pages as the first load. Any other outcome marks the
// document broken, unless the call was interrupted, so that every later ask returns nothing.
std::shared_ptr<PdfEngineHelper> PdfHelperDocument::openedHelper() {
    {
        QMutexLocker lock(&m_state);
        if (m_helper && !m_helper->hasFailed())
            return m_helper;
    }
    auto taken = m_helpers->take();
    if (!taken) {
        qWarning("The page helper could not run: %s", qPrintable(taken.error()));
        return nullptr;
    }
    {
        // Listed before it opens the document, so that interrupt() reaches it meanwhile.
        QMutexLocker lock(&m_state);
        m_helper = *taken;
    }
    bool timedOut = false;
    const std::optional<PdfHelperCalls::Answer> answer = open(*taken, &timedOut);
    QMutexLocker lock(&m_state);
    if (answer && answer->kind == Kind::Opened && answer->pageCount == m_pageCount)
        return *taken;
    // The helper is cleared only if the listed helper is still this one.
    if (m_helper == *taken)
        m_helper.reset();
    if (!m_interrupted) {
        qWarning("The document did not open again in a fresh page helper: its pages are not shown");
        m_broken = true;
    }
    return nullptr;
}

// A broken document, or a page that failed before, returns nothing without a call. m_interrupted
// is cleared so that an interrupt from an earlier call does not excuse this one.
std::optional<PdfHelperDocument::Answer> PdfHelperDocument::ask(const Call& call) {
    QMutexLocker calling(&m_calling);
    {
        QMutexLocker lock(&m_state);
        if (m_broken || (call.page >= 0 && m_failed.contains(call.page)))
            return std::nullopt;
        m_inCall = true;
        m_interrupted = false;
    }
    std::optional<Answer> answer;
    QString failure;
    const std::shared_ptr<PdfEngineHelper> helper = openedHelper();
    if (helper) {
        const PdfEngineHelpers::Watched watched = m_helpers->watch(helper);
        // Answers are decoded against m_pageCount. NoImage is counted as a failure, like an error
        // or a timeout.
        auto answered = helper->call(call, m_pageCount);
        if (!answered)
            failure = watched.timedOut() ? QStringLiteral("not answered in time") : answered.error();
        else if (answered->answer.kind == Kind::NoImage)
            failure = QStringLiteral("the engine drew nothing");
        else
            answer = Answer{std::move(answered->answer), std::move(answered->image)};
    }
    QMutexLocker lock(&m_state);
    m_inCall = false;
    // A helper is dropped only when it failed itself. A page is recorded as failed unless the call
    // was interrupted, so an interrupted page can be asked again. The message numbers pages from
    // one.
    if (helper && !answer) {
        if (helper->hasFailed() && m_helper == helper)
            m_helper.reset();
        if (!m_interrupted && call.page >= 0) {
            m_failed.insert(call.page);
            qWarning("The PDF engine could not finish page %d: %s", call.page + 1, qPrintable(failure));
        }
    }
    m_interrupted = false;
    return answer;
}

bool PdfHelperDocument::pageFailed(int page) const {
    QMutexLocker lock(&m_state);
    return m_broken || m_failed.contains(page);
}

void PdfHelperDocument::interrupt() {
    QMutexLocker lock(&m_state);
    // Acts only during a call. Killing the helper makes the waiting call fail, and m_interrupted
    // keeps that failure from marking the page or the document.
    if (m_inCall && m_helper) {
        m_interrupted = true;
        m_helper->kill();
    }
}

QSizeF PdfHelperDocument::pagePointSize(int page) const {
    // Page 0's size comes from the open answer, and an out-of-range page gets an empty size. The
    // others come from one Sizes call whose list is cached. If that call fails, an empty list is
    // cached, so it is not asked again and the first page's size is used.
    if (page <= 0 || page >= m_pageCount)
        return page == 0 ? m_firstPageSize : QSizeF();
    {
        QMutexLocker lock(&m_state);
        if (m_sizes)
            return page < m_sizes->size() ? m_sizes->at(page) : m_firstPageSize;
    }
    // Every page's size in one call: they are asked for together, when the page tree is not trusted.
    const std::optional<Answer> answer = const_cast<PdfHelperDocument*>(this)->ask(callOf(Kind::Sizes));
    QMutexLocker lock(&m_state);
    // A list stored while this call was under way is kept.
    if (!m_sizes)
        m_sizes = answer && answer->answer.kind == Kind::PageSizes ? answer->answer.sizes : QList<QSizeF>();
    // Without them, the first page's stands in.
    return page < m_sizes->size() ? m_sizes->at(page) : m_firstPageSize;
}

QImage PdfHelperDocument::render(int page, QSize imageSize, QSize scaledSize, QRect clip) {
    // A bad page or an empty size gives a null image without a call.
    if (page < 0 || page >= m_pageCount || imageSize.isEmpty())
        return {};
    Call call = callOf(Kind::Render, page);
    call.imageSize = imageSize;
    call.scaledSize = scaledSize;
    call.clip = clip;
    std::optional<Answer> answer = ask(call);
    // The pixels come from the memory file that arrived beside the answer, not from the frame.
    return answer && answer->answer.kind == Kind::Image ? std::move(answer->image) : QImage();
}

PdfEngineSelection PdfHelperDocument::selectionOf(const Call& call) {
    // Out-of-range pages give an empty selection without a call.
    if (call.page < 0 || call.page >= m_pageCount)
        return {};
    const std::optional<Answer> answer = ask(call);
    return answer && answer->answer.kind == Kind::Selection ? answer->answer.selection : PdfEngineSelection();
}

PdfEngineSelection PdfHelperDocument::allText(int page) {
    Call call = callOf(Kind::AllText, page);
    return selectionOf(call);
}

PdfEngineSelection PdfHelperDocument::selectionAtIndex(int page, int start, int count) {
    Call call = callOf(Kind::SelectionAt, page);
    call.start = start;
    call.count = count;
    return selectionOf(call);
}

PdfEngineSelection PdfHelperDocument::selection(int page, QPointF start, QPointF end) {
    Call call = callOf(Kind::SelectionBetween, page);
    call.from = start;
    call.to = end;
    return selectionOf(call);
}

std::unique_ptr<PdfEngineSearch> PdfHelperDocument::makeSearch() {
    return std::make_unique<HelperSearch>(this);
}

QList<QList<QRectF>> PdfHelperDocument::find(int page, const QString& needle) {
    // An empty needle, or a page out of range, gives no hits without a call.
    if (page < 0 || page >= m_pageCount || needle.isEmpty())
        return {};
    Call call = callOf(Kind::Find, page);
    call.needle = needle;
    const std::optional<Answer> answer = ask(call);
    return answer && answer->answer.kind == Kind::Hits ? answer->answer.hits : QList<QList<QRectF>>();
}
