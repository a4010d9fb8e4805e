/*
 * Counts nested pauses and lists helper pidfds under one mutex: the first pause stops every listed
 * helper, the last resume continues them, and add() stops a new helper at once while paused.
 */
#include "pdfengine/text/TextHelperPause.h"

#include <algorithm>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void signalHelper(int pidfd, int signal) {
    // Its result is ignored; a helper already gone only makes the send fail.
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

} // namespace

void TextHelperPause::pause() {
    QMutexLocker lock(&m_lock);
    // Only the pause from zero signals the helpers and counts as begun.
    if (m_count++ > 0)
        return;
    ++m_begun;
    for (int helper : m_helpers)
        signalHelper(helper, SIGSTOP);
}

void TextHelperPause::resume() {
    QMutexLocker lock(&m_lock);
    // A resume with no pause held is ignored.
    if (m_count == 0 || --m_count > 0)
        return;
    for (int helper : m_helpers)
        signalHelper(helper, SIGCONT);
}

bool TextHelperPause::isPaused() const {
    QMutexLocker lock(&m_lock);
    return m_count > 0;
}

quint64 TextHelperPause::pausesBegun() const {
    QMutexLocker lock(&m_lock);
    return m_begun;
}

void TextHelperPause::add(int pidfd) {
    QMutexLocker lock(&m_lock);
    m_helpers.push_back(pidfd);
    if (m_count > 0)
        signalHelper(pidfd, SIGSTOP);
}

void TextHelperPause::remove(int pidfd) {
    QMutexLocker lock(&m_lock);
    m_helpers.erase(std::remove(m_helpers.begin(), m_helpers.end(), pidfd), m_helpers.end());
}
