#include "PdfTextIndex.h"

#include "PdfTextReader.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <unistd.h>
#endif

PdfTextIndex::PdfTextIndex(QString path, QByteArray bytes, int pageCount)
    : m_path(std::move(path)), m_bytes(std::move(bytes)), m_state(std::max(0, pageCount), State::Unread),
      m_text(std::max(0, pageCount)) {}

PdfTextIndex::~PdfTextIndex() {
    m_stop = true;
    if (m_thread) {
        raiseReadingPriority();
        m_thread->wait();
    }
    m_reader.reset(); // before the bytes it reads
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
        for (int page = 0; page < int(m_state.size()) && !m_stop; ++page) {
            QMutexLocker lock(&m_mutex);
            if (m_state[page] == State::Unread)
                readLocked(page);
        }
        QMutexLocker lock(&m_threadIdMutex);
        m_threadId = 0;
    }));
    m_thread->start(QThread::IdlePriority);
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

void PdfTextIndex::readLocked(int page) {
    if (!m_opened) {
        m_opened = true;
        QByteArrayView view = m_bytes;
        if (!m_path.isEmpty()) {
            // Mapped, not read: pages of the file come in as the reader touches them.
            m_file = std::make_unique<QFile>(m_path);
            uchar* mapped = m_file->open(QIODevice::ReadOnly) && m_file->size() > 0
                                ? m_file->map(0, m_file->size())
                                : nullptr;
            view = mapped ? QByteArrayView(reinterpret_cast<const char*>(mapped), m_file->size())
                          : QByteArrayView();
        }
        if (!view.isEmpty()) {
            m_reader = std::make_unique<PdfTextReader>(view);
            if (m_reader->pageCount() != int(m_state.size()))
                m_reader.reset(); // not the pages the engine sees
        }
    }
    std::optional<QString> text = m_reader ? m_reader->text(page) : std::nullopt;
    if (text) {
        m_state[page] = State::Known;
        m_text[page] = PdfTextReader::searchForm(*text);
    } else {
        m_state[page] = State::EngineOnly;
    }
}

std::optional<QString> PdfTextIndex::searchText(int page) {
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= int(m_state.size()))
        return std::nullopt;
    if (m_state[page] == State::Unread)
        readLocked(page);
    if (m_state[page] != State::Known)
        return std::nullopt;
    return m_text[page];
}

bool PdfTextIndex::needsEngine(int page) {
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= int(m_state.size()))
        return false;
    if (m_state[page] == State::Unread)
        readLocked(page);
    return m_state[page] == State::EngineOnly;
}

void PdfTextIndex::setEngineText(int page, const QString& text) {
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= int(m_state.size()) || m_state[page] == State::Known)
        return;
    m_state[page] = State::Known;
    m_text[page] = PdfTextReader::searchForm(text);
}
