#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The bytes of a whole file, read into memory that the system fills with pages in one go rather than
// one page fault at a time as read() first touches them: for a file of tens of megabytes, on a
// virtual machine, those faults cost more than decoding the file. Falls back on QFile::readAll().
class WholeFile {
public:
    // Nothing when the file cannot be opened or read.
    static std::optional<WholeFile> read(const QString& path);
    // The same, for a file that is only ever replaced whole (renamed over), never written in place:
    // its pages are mapped as they are, with nothing copied. A file cut shorter while mapped would
    // stop the program, so a file that may be appended to or truncated must use read().
    static std::optional<WholeFile> mapReplacedWhole(const QString& path);
    // Reads the whole file at `path` into `buffer`, reusing its memory: many files read one after
    // another through one buffer touch new pages only for the largest of them. False when the file
    // cannot be opened or read.
    static bool readInto(const QString& path, QByteArray& buffer);

    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&& other) noexcept;
    WholeFile(const WholeFile&) = delete;
    ~WholeFile();

    // Valid while this lives: whatever is kept from it must be copied.
    const QByteArray& bytes() const { return m_bytes; }

private:
    WholeFile() = default;

    QByteArray m_bytes;
    void* m_area = nullptr; // mapped memory behind m_bytes, if any
    size_t m_areaSize = 0;
};
