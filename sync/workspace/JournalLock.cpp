#include "sync/workspace/JournalLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace JournalLock {

namespace {

// Whether `fd` is still the file at `name`: a remover may have deleted it between its opening and
// its lock.
bool stillNamed(int fd, const QByteArray& name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

int createHeld(const QString& path, int& error) {
    const QByteArray name = QFile::encodeName(path);
    // A new journal always: appending to one another writer left could follow its cut-short tail.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // A remover that listed it before the lock is taken sees an empty journal, and may delete it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, name)) {
        ::close(fd);
        error = EEXIST;
        return -1;
    }
    return fd;
}

ForRemoval::ForRemoval(const QList<QString>& paths) {
    for (const QString& path : paths) {
        const QByteArray name = QFile::encodeName(path);
        // Not waiting on a FIFO found in a journal's place.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            break;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, name)) {
            ::close(fd);
            break;
        }
        m_held.append({path, fd});
    }
}

ForRemoval::~ForRemoval() {
    for (const auto& held : m_held)
        ::close(held.second);
}

void ForRemoval::remove() {
    // Deleted while held: a writer that opened one meanwhile finds it gone once it gets the lock.
    for (const auto& held : m_held)
        QFile::remove(held.first);
}

} // namespace JournalLock
