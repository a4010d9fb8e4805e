#pragma once

#include "core/FileDescriptor.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <limits>
#include <sys/stat.h>

// Opening and reading files that must be regular files, without ever waiting: each is opened with
// O_NONBLOCK, so that a FIFO, socket or device found in a file's place opens at once (or not at all)
// and is seen by fstat for what it is, and never read. Blocking file work: off the GUI thread.
namespace RegularFile {

enum class Failure {
    Missing,    // nothing of that name
    NotRegular, // a FIFO, socket, device or folder; or a symbolic link where links are refused
    TooLarge,   // over the bound given
    Unreadable, // any other failure to open or read it
};

// The failure in a few words, for a message: "not a regular file".
QString describe(Failure failure);

// Refuse: the file is ours, and a symbolic link in its place is never followed (O_NOFOLLOW).
enum class Links { Follow, Refuse };

constexpr qint64 kNoBound = std::numeric_limits<qint64>::max();

struct Opened {
    FileDescriptor fd;
    struct stat status {};
};

Result<Opened, Failure> open(const QString& path, Links links = Links::Follow);
// The file `name` in the open folder `folder` (openat).
Result<Opened, Failure> openAt(int folder, const QByteArray& name, Links links = Links::Follow);

// Reads the opened file from its start into `buffer`, reusing its memory: many files read one after
// another through one buffer touch new pages only for the largest of them. A file that grows while it
// is read is read as far as it goes then, but never past maxBytes (TooLarge).
Result<Done, Failure> readAll(const Opened& file, QByteArray& buffer, qint64 maxBytes = kNoBound);

// open() and readAll() in one.
Result<Done, Failure> readInto(const QString& path, QByteArray& buffer, qint64 maxBytes = kNoBound,
                               Links links = Links::Follow);
Result<QByteArray, Failure> read(const QString& path, qint64 maxBytes = kNoBound,
                                 Links links = Links::Follow);

} // namespace RegularFile
