#include "pdfengine/PdfTextIndex.h"

#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfTextReader.h"
#include "pdfengine/SearchFolding.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <unistd.h>
#endif

PdfTextIndex::PdfTextIndex(QString path, QByteArray bytes, int pageCount,
                           std::shared_ptr<PdfFileObjects> objects)
    : m_path(std::move(path)), m_bytes(std::move(bytes)), m_objects(std::move(objects)),
      m_pages(size_t(std::max(0, pageCount))) {
    // One core is left to the window and the page renders.
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 2, 15);
    for (int i = 0; i < helpers; ++i)
        m_helpers.push_back(std::make_unique<Reader>());
    m_helperPool.setMaxThreadCount(helpers);
}

PdfTextIndex::~PdfTextIndex() {
    m_stop = true;
    m_helperPool.waitForDone(); // each helper ends after its page
    if (m_thread) {
        raiseReadingPriority();
        m_thread->wait();
    }
    QMutexLocker foreground(&m_foreground.lock);
    m_foreground.reader.reset(); // before the bytes they read
    m_background.reader.reset();
    for (const std::unique_ptr<Reader>& helper : m_helpers)
        helper->reader.reset();
    m_objects.reset();
}

void PdfTextIndex::readInBackground() {
    QMutexLocker lock(&m_mutex);
    if (m_thread || m_stop)
        return;
    m_thread.reset(QThread::create([this] {
#ifdef Q_OS_LINUX
        {
            QMutexLocker lock(&m_threadIdMutex);
            m_threadId = gettid();
        }
#endif
        for (int page = 0; page < int(m_pages.size()) && !m_stop; ++page)
            read(page, m_background, Claim::None);
        QMutexLocker lock(&m_threadIdMutex);
        m_threadId = 0;
    }));
    m_thread->start(QThread::IdlePriority);
}

void PdfTextIndex::readAheadFrom(int page) {
    const int count = int(m_pages.size());
    int running = 0;
    // One caller at a time starts the helpers (a search asks from its worker and from where it starts).
    if (m_stop || count == 0 || !m_helpersRunning.compare_exchange_strong(running, int(m_helpers.size())))
        return;
    m_aheadStart = std::clamp(page, 0, count - 1);
    m_aheadNext = 0;
    for (const std::unique_ptr<Reader>& helper : m_helpers) {
        m_helperPool.start([this, &helper = *helper, count] {
            // Below the renderer: scrolling during a search must not wait for them.
            PdfEngineThreads::lowerCurrentThread();
            for (int taken = m_aheadNext++; taken < count && !m_stop; taken = m_aheadNext++) {
                const int at = (m_aheadStart + taken) % count;
                bool unread;
                {
                    QMutexLocker lock(&m_mutex);
                    unread = m_pages[size_t(at)].state == State::Unread;
                }
                if (unread)
                    read(at, helper, Claim::Skip);
            }
            --m_helpersRunning;
        });
    }
}

void PdfTextIndex::setHelperGate(std::function<void(int page)> gate) {
    m_helperGate = std::move(gate);
}

void PdfTextIndex::raiseReadingPriority() {
#ifdef Q_OS_LINUX
    // At the lowest priority (SCHED_IDLE) the thread may wait seconds for a core on a busy machine
    // before it sees the stop, and Qt cannot raise a thread out of that class: done here, by its id,
    // which stays the thread's while the lock keeps it from ending.
    QMutexLocker lock(&m_threadIdMutex);
    if (m_threadId != 0) {
        sched_param normal{};
        sched_setscheduler(m_threadId, SCHED_OTHER, &normal);
    }
#endif
}

QByteArrayView PdfTextIndex::source() {
    QMutexLocker lock(&m_mutex);
    if (!m_opened) {
        m_opened = true;
        m_view = m_bytes;
        if (!m_path.isEmpty()) {
            // Mapped, not read: pages of the file come in as the reader touches them.
            m_file = std::make_unique<QFile>(m_path);
            uchar* mapped = m_file->open(QIODevice::ReadOnly) && m_file->size() > 0
                                ? m_file->map(0, m_file->size())
                                : nullptr;
            m_view = mapped ? QByteArrayView(reinterpret_cast<const char*>(mapped), m_file->size())
                            : QByteArrayView();
        }
    }
    return m_view;
}

std::shared_ptr<PdfFileObjects> PdfTextIndex::fileObjects(bool othersWait) {
    {
        QMutexLocker lock(&m_mutex);
        while (m_objectsBeingRead && !m_objects)
            m_objectsRead.wait(&m_mutex);
        if (m_objects)
            return m_objects;
        m_objectsBeingRead = othersWait;
    }
    const QByteArrayView view = source();
    std::shared_ptr<PdfFileObjects> objects =
        view.isEmpty() ? nullptr : std::make_shared<PdfFileObjects>(view);
    QMutexLocker lock(&m_mutex);
    if (!m_objects)
        m_objects = std::move(objects);
    if (othersWait) {
        m_objectsBeingRead = false;
        m_objectsRead.wakeAll();
    }
    return m_objects;
}

void PdfTextIndex::read(int page, Reader& reader, Claim claim) {
    {
        QMutexLocker lock(&m_mutex);
        if (page < 0 || page >= int(m_pages.size()))
            return;
        State& state = m_pages[size_t(page)].state;
        // A helper reading the page is waited for only a while: past that, this reader reads the page
        // too, and whichever reads it first keeps what it read.
        const QDeadlineTimer helperDeadline(kHelperWait);
        bool helperLate = false;
        while (claim == Claim::Wait && state == State::Reading && !helperLate)
            helperLate = !m_pageRead.wait(&m_mutex, helperDeadline);
        if (state != State::Unread && !(helperLate && state == State::Reading))
            return;
        if (claim != Claim::None)
            state = State::Reading;
    }
    if (claim == Claim::Skip && m_helperGate)
        m_helperGate(page);
    QMutexLocker reading(&reader.lock);
    if (!reader.made) {
        reader.made = true;
        if (std::shared_ptr<PdfFileObjects> objects = fileObjects(claim != Claim::None)) {
            reader.reader = std::make_unique<PdfTextReader>(std::move(objects));
            if (reader.reader->pageCount() != int(m_pages.size()))
                reader.reader.reset(); // not the pages the engine sees
        }
    }
    std::optional<PdfTextReader::PageText> text = reader.reader ? reader.reader->read(page) : std::nullopt;
    QMutexLocker lock(&m_mutex);
    if (claim != Claim::None)
        m_pageRead.wakeAll();
    Page& kept = m_pages[size_t(page)];
    if (kept.state != (claim == Claim::None ? State::Unread : State::Reading))
        return; // read by another reader meanwhile
    if (text) {
        kept.state = State::Known;
        kept.text = PdfTextReader::searchForm(text->text);
        // ASCII text folds to its search form: one string kept, not two, and no table looked up.
        const bool ascii =
            std::all_of(text->text.cbegin(), text->text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        kept.folded = ascii ? std::optional<QString>(kept.text) : SearchFolding::foldedText(text->text);
        kept.countable = text->countable;
        kept.countForm = std::move(text->countForm);
    } else {
        kept.state = State::EngineOnly;
    }
}

std::optional<QString> PdfTextIndex::searchText(int page) {
    read(page, m_foreground, Claim::Wait);
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= int(m_pages.size()) || m_pages[size_t(page)].state != State::Known)
        return std::nullopt;
    return m_pages[size_t(page)].text;
}

std::optional<QString> PdfTextIndex::foldedText(int page) {
    read(page, m_foreground, Claim::Wait);
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= int(m_pages.size()) || m_pages[size_t(page)].state != State::Known)
        return std::nullopt;
    return m_pages[size_t(page)].folded;
}

std::optional<int> PdfTextIndex::hitCount(int page, const QString& needle) {
    read(page, m_foreground, Claim::Wait);
    QString form;
    {
        QMutexLocker lock(&m_mutex);
        if (page < 0 || page >= int(m_pages.size()) || !m_pages[size_t(page)].countable)
            return std::nullopt;
        form = m_pages[size_t(page)].countForm; // shared, not copied
    }
    return PdfTextReader::count(form, needle);
}

int PdfTextIndex::pagesRead() {
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_pages.begin(), m_pages.end(), [](const Page& page) {
        return page.state == State::Known || page.state == State::EngineOnly;
    }));
}
