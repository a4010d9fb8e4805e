#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <functional>

// The bytes of one append at the end of an open journal file, written in order. Once told to go
// direct, long runs of bytes are gathered into blocks and written past the page cache (O_DIRECT),
// straight from a buffer used again and again: tens of megabytes put through the page cache first
// touch as many new pages of the system's memory, which on a virtual machine costs several times
// the disk's own time. The bytes up to the next block boundary, the last partial block and every
// overwrite go through the page cache as before. Where the file system refuses direct writes the
// bytes go through the page cache too. Nothing here syncs: the caller does, once all is written.
class JournalAppend {
public:
    // How bytes are handed to the file: write(2) unless a test sets otherwise.
    using FileWrite = std::function<qint64(int fd, const char* data, qint64 size)>;

    // `fd` is open for writing (appending or not) and positioned at `end`, the end of the file.
    JournalAppend(int fd, qint64 end, const FileWrite& write);
    ~JournalAppend();
    JournalAppend(const JournalAppend&) = delete;
    JournalAppend& operator=(const JournalAppend&) = delete;

    // Appends `bytes`; the errno of a failure, 0 once handed over (or gathered for a block).
    int append(QByteArrayView bytes);
    // From here on, whole blocks go past the page cache until flush().
    void goDirect();
    // Writes what was gathered and goes back through the page cache; the errno of a failure.
    int flush();
    // Writes `bytes` over bytes appended before at `offset`, through the page cache, after a
    // flush(); the errno of a failure.
    int overwrite(qint64 offset, QByteArrayView bytes);
    // The end of the file once everything gathered is written.
    qint64 end() const { return m_end + m_gathered; }

    // A block boundary for direct writes: a multiple of every device block size in use.
    static constexpr qint64 kBlock = 4096;

private:
    int writeThrough(QByteArrayView bytes); // through the page cache, at the file's position
    int writeGathered(qint64 bytes);        // the first `bytes` gathered (whole blocks)
    bool setDirect(bool on);

    int m_fd;
    qint64 m_end; // what is written to the file so far
    const FileWrite& m_write;
    bool m_goingDirect = false;
    bool m_refused = false; // the file system refused a direct write: the page cache it is
    char* m_blocks = nullptr;
    qint64 m_gathered = 0;
};
