/*
 * Opens a path with non-blocking, close-on-exec flags, checks with fstat that it is a regular
 * file, then reads it with pread from offset zero into the caller's buffer, mapping each errno to
 * one of four failures. open and openAt share opened() and flags(); readInto chains open and
 * readAll, and read wraps readInto with a fresh buffer.
 */
#include "core/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace RegularFile {

namespace {

// ENOTDIR counts as missing: a path component that is not a folder means nothing of that name is
// there.
Failure failureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Failure::Missing;
    case ELOOP:  // a link, with O_NOFOLLOW
    case ENXIO:  // a socket, or a FIFO or device nobody serves
    case ENODEV: // a device with no driver
        return Failure::NotRegular;
    default:
        return Failure::Unreadable;
    }
}

Result<Opened, Failure> opened(int fd) {
    // A negative fd means the open call failed, so errno still holds its reason here.
    if (fd < 0)
        return failureOf(errno);
    Opened file{FileDescriptor(fd), {}};
    if (::fstat(fd, &file.status) != 0)
        return Failure::Unreadable;
    if (!S_ISREG(file.status.st_mode))
        return Failure::NotRegular;
    return file;
}

int flags(Links links) {
    // O_NONBLOCK lets a FIFO with no writer open at once; O_CLOEXEC keeps the descriptor out of
    // child processes.
    return O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
}

} // namespace

QString describe(Failure failure) {
    switch (failure) {
    case Failure::Missing:
        return QStringLiteral("no such file");
    case Failure::NotRegular:
        return QStringLiteral("not a regular file");
    case Failure::TooLarge:
        return QStringLiteral("too large");
    case Failure::Unreadable:
        break;
    }
    return QStringLiteral("not readable");
}

Result<Opened, Failure> open(const QString& path, Links links) {
    return opened(::open(QFile::encodeName(path).constData(), flags(links)));
}

Result<Opened, Failure> openAt(int folder, const QByteArray& name, Links links) {
    return opened(::openat(folder, name.constData(), flags(links)));
}

Result<Done, Failure> readAll(const Opened& file, QByteArray& buffer, qint64 maxBytes) {
    const qint64 size = qint64(file.status.st_size);
    // The size fstat saw decides TooLarge before any read: a 10 MiB file with maxBytes of 1 MiB
    // fails with no bytes read.
    if (size > maxBytes)
        return Failure::TooLarge;
    if (buffer.capacity() < size)
        buffer = QByteArray(); // not resized in place: that would copy what it holds first
    buffer.resize(size);
    // Reads at an explicit offset, so the descriptor's own position never matters, and retries
    // only on EINTR; any other error comes back as a negative count.
    const auto readAt = [&file](char* into, qint64 bytes, qint64 at) {
        for (;;) {
            const ssize_t n = ::pread(file.fd.get(), into, size_t(bytes), at);
            if (n >= 0 || errno != EINTR)
                return qint64(n);
        }
    };
    qint64 got = 0;
    while (got < size) {
        const qint64 n = readAt(buffer.data() + got, size - got, got);
        if (n < 0)
            return Failure::Unreadable;
        // A file that shrank since fstat ends early here, and the buffer is then cut to what was
        // read.
        if (n == 0)
            break;
        got += n;
    }
    buffer.resize(got);
    // Grown since fstat: read on as far as it goes now.
    for (;;) {
        char more[16 * 1024];
        const qint64 n = readAt(more, sizeof more, got);
        if (n < 0)
            return Failure::Unreadable;
        if (n == 0)
            break;
        // Comparing against maxBytes - got cannot overflow as got + n could when maxBytes is
        // kNoBound.
        if (n > maxBytes - got)
            return Failure::TooLarge;
        buffer.append(more, n);
        got += n;
    }
    return Done{};
}

Result<Done, Failure> readInto(const QString& path, QByteArray& buffer, qint64 maxBytes, Links links) {
    auto file = open(path, links);
    if (!file)
        return file.error();
    return readAll(*file, buffer, maxBytes);
}

Result<QByteArray, Failure> read(const QString& path, qint64 maxBytes, Links links) {
    QByteArray bytes;
    auto done = readInto(path, bytes, maxBytes, links);
    if (!done)
        return done.error();
    return bytes;
}

} // namespace RegularFile
