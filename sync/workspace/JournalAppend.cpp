#include "JournalAppend.h"

#include "FreshMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What is gathered before a direct write: large enough that the disk, not the system call, sets
// the pace; aligned on and made of whole 2 MB pages, so that its first touch is cheap too.
constexpr qint64 kGather = qint64(4) << 20;
constexpr std::size_t kGatherAlignment = std::size_t(2) << 20;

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

JournalAppend::~JournalAppend() {
    std::free(m_blocks);
}

int JournalAppend::writeThrough(QByteArrayView bytes) {
    qint64 done = 0;
    const int error = writeAll(m_write, m_fd, bytes.data(), bytes.size(), done);
    m_end += done;
    return error;
}

bool JournalAppend::setDirect(bool on) {
#if defined(O_DIRECT)
    const int flags = ::fcntl(m_fd, F_GETFL);
    return flags != -1 && ::fcntl(m_fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
#else
    return !on;
#endif
}

void JournalAppend::goDirect() {
    if (m_refused)
        return;
    if (!m_blocks) {
        m_blocks = static_cast<char*>(std::aligned_alloc(kGatherAlignment, std::size_t(kGather)));
        if (!m_blocks) {
            m_refused = true;
            return;
        }
        FreshMemory::preferLargePages(m_blocks, kGather);
    }
    m_goingDirect = true;
}

int JournalAppend::append(QByteArrayView bytes) {
    if (!m_goingDirect)
        return writeThrough(bytes);
    // Direct writes start on a block boundary: the bytes before it go through the page cache.
    if (m_gathered == 0 && m_end % kBlock != 0) {
        const qint64 head = std::min<qint64>(bytes.size(), kBlock - m_end % kBlock);
        if (const int error = writeThrough(bytes.first(head)))
            return error;
        bytes = bytes.sliced(head);
    }
    while (!bytes.isEmpty()) {
        const qint64 take = std::min<qint64>(kGather - m_gathered, bytes.size());
        std::memcpy(m_blocks + m_gathered, bytes.data(), size_t(take));
        m_gathered += take;
        bytes = bytes.sliced(take);
        if (m_gathered == kGather)
            if (const int error = writeGathered(kGather))
                return error;
    }
    return 0;
}

int JournalAppend::writeGathered(qint64 bytes) {
    qint64 written = 0;
    if (!m_refused) {
        if (setDirect(true)) {
            const int error = writeAll(m_write, m_fd, m_blocks, bytes, written);
            m_end += written;
            if (!setDirect(false))
                return errno != 0 ? errno : EIO;
            // EINVAL: this file system, or this device's block size, takes no direct writes.
            if (error == EINVAL)
                m_refused = true;
            else if (error != 0)
                return error;
        } else {
            m_refused = true;
        }
    }
    if (written < bytes)
        if (const int error = writeThrough(QByteArrayView(m_blocks + written, bytes - written)))
            return error;
    std::memmove(m_blocks, m_blocks + bytes, size_t(m_gathered - bytes));
    m_gathered -= bytes;
    return 0;
}

int JournalAppend::flush() {
    m_goingDirect = false;
    if (m_gathered == 0)
        return 0;
    if (const qint64 whole = m_gathered / kBlock * kBlock; whole > 0)
        if (const int error = writeGathered(whole))
            return error;
    // The last partial block.
    const int error = writeThrough(QByteArrayView(m_blocks, m_gathered));
    m_gathered = 0;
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
