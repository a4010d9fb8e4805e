#include "pdfengine/text/TextHelperProcess.h"

#include "pdfengine/text/TextHelperPause.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

constexpr qsizetype kReadChunk = 64 * 1024; // a pipe's buffer; below malloc's threshold for mapping

} // namespace

TextHelperProcess::TextHelperProcess(LaunchedHelper helper, FileDescriptor output, Range range,
                                     std::shared_ptr<TextHelperPause> pause, OnPage onPage)
    : m_helper(std::move(helper)), m_output(std::move(output)), m_range(range), m_pause(std::move(pause)),
      m_onPage(std::move(onPage)), m_next(range.first) {
    m_pause->add(m_helper.pidfd());
    m_outputNotifier = new QSocketNotifier(m_output.get(), QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &TextHelperProcess::readAvailable);
    m_exitNotifier = new QSocketNotifier(m_helper.pidfd(), QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &TextHelperProcess::reap);
}

TextHelperProcess::~TextHelperProcess() {
    stopReading();
    if (m_ended)
        return;
    // Still running: the helper goes with its handle (killed now, reaped by the launcher).
    m_pause->remove(m_helper.pidfd());
    delete m_exitNotifier;
}

void TextHelperProcess::readAvailable() {
    if (!m_output.isOpen())
        return;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(m_output.get(), chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0 || errno != EAGAIN)
                stopReading(); // the helper's end of the pipe is closed: it is ending
            return;
        }
        m_frames.append(QByteArrayView(chunk.constData(), got));
        for (;;) {
            auto next = m_frames.next();
            if (!next) {
                refuseOutput();
                return;
            }
            if (!next->has_value())
                break;
            take(**next);
            if (m_bad)
                return;
        }
    }
}

void TextHelperProcess::take(const PageTextFrames::Frame& frame) {
    using PageTextFrames::Kind;
    const auto page = qint64(frame.page);
    if (m_done || m_refused) {
        refuseOutput(); // nothing comes after the last frame
        return;
    }
    if (!m_opened) {
        if (frame.kind == Kind::Refused) {
            m_refused = true;
            ++m_progress;
            return;
        }
        // Another page count: the helper opened other bytes than the program did.
        if (frame.kind != Kind::Opened || page != m_range.pageCount) {
            refuseOutput();
            return;
        }
        m_opened = true;
        ++m_progress;
        return;
    }
    if (frame.kind == Kind::Page && page == m_next && page < m_range.end) {
        ++m_next;
        ++m_progress;
        if (m_onPage)
            m_onPage(int(page), PageTextFrames::textOf(frame), PageTextFrames::characterCountOf(frame));
        return;
    }
    if (frame.kind == Kind::End && page == m_range.end && m_next == m_range.end) {
        m_done = true;
        return;
    }
    refuseOutput();
}

void TextHelperProcess::refuseOutput() {
    m_bad = true;
    kill();
}

void TextHelperProcess::kill() {
    if (m_ended)
        return;
    m_bad = true;
    stopReading();
    m_helper.signal(SIGKILL);
}

void TextHelperProcess::stopReading() {
    // Possibly from the notifier's own signal: it goes once that is over.
    if (m_outputNotifier) {
        m_outputNotifier->setEnabled(false);
        m_outputNotifier->deleteLater();
        m_outputNotifier = nullptr;
    }
    m_output.reset();
}

void TextHelperProcess::reap() {
    if (m_ended)
        return;
    // What the helper wrote before it went is still in the pipe.
    if (!m_bad)
        readAvailable();
    // The pause lets go of the pidfd before the reap closes it.
    const int pidfd = m_helper.pidfd();
    m_pause->remove(pidfd);
    const std::optional<HelperExit> exit = m_helper.reap();
    if (!exit) {
        m_pause->add(pidfd); // not gone yet
        return;
    }
    m_ended = true;
    m_peakKb = exit->peakMemoryKb;
    stopReading();
    m_exitNotifier->setEnabled(false);
    m_exitNotifier->deleteLater();
    m_exitNotifier = nullptr;
    // A helper that wrote its last frame has delivered its range, whatever its exit.
    const TextHelperEnd end = m_bad       ? TextHelperEnd::Failed
                              : m_done    ? TextHelperEnd::Finished
                              : m_refused ? TextHelperEnd::Refused
                                          : TextHelperEnd::Failed;
    Q_EMIT ended(end);
}
