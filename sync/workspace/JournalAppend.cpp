#include "sync/workspace/JournalAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes every byte through `write`; the errno of a failure, 0 once all are written. `done` counts
// what was written either way.
int writeAll(const JournalAppend::FileWrite& write, int fd, const char* data, qint64 size, qint64& done) {
    done = 0;
    while (done < size) {
        errno = 0;
        const qint64 wrote = write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return errno != 0 ? errno : EIO;
        done += wrote;
    }
    return 0;
}

} // namespace

JournalAppend::JournalAppend(int fd, qint64 end, const FileWrite& write)
    : m_fd(fd), m_end(end), m_write(write) {}

int JournalAppend::append(QByteArrayView bytes) {
    qint64 done = 0;
    const int error = writeAll(m_write, m_fd, bytes.data(), bytes.size(), done);
    m_end += done;
    return error;
}

int JournalAppend::overwrite(qint64 offset, QByteArrayView bytes) {
    // A file open for appending writes at its end whatever the position: not for this write.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags == -1 || ((flags & O_APPEND) && ::fcntl(m_fd, F_SETFL, flags & ~O_APPEND) != 0))
        return errno != 0 ? errno : EIO;
    int error = ::lseek(m_fd, off_t(offset), SEEK_SET) < 0 ? errno : 0;
    if (error == 0) {
        qint64 done = 0;
        error = writeAll(m_write, m_fd, bytes.data(), bytes.size(), done);
    }
    if (::lseek(m_fd, off_t(m_end), SEEK_SET) < 0 || ::fcntl(m_fd, F_SETFL, flags) != 0)
        return error != 0 ? error : (errno != 0 ? errno : EIO);
    return error;
}
