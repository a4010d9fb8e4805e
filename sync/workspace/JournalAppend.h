#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <functional>

// The bytes of one append at the end of an open journal file, written in order through the page
// cache. Nothing here syncs: the caller does, once all is written.
class JournalAppend {
public:
    // How bytes are handed to the file: write(2) unless a test sets otherwise.
    using FileWrite = std::function<qint64(int fd, const char* data, qint64 size)>;

    // `fd` is open for writing (appending or not) and positioned at `end`, the end of the file.
    JournalAppend(int fd, qint64 end, const FileWrite& write);

    // Appends `bytes`; the errno of a failure, 0 once written.
    int append(QByteArrayView bytes);
    // Writes `bytes` over bytes appended before at `offset`; the errno of a failure.
    int overwrite(qint64 offset, QByteArrayView bytes);
    // The end of the file.
    qint64 end() const { return m_end; }

private:
    int m_fd;
    qint64 m_end; // what is written to the file so far
    const FileWrite& m_write;
};
