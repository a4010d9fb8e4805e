#include "WholeFile.h"

#include <QFile>
#include <utility>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

std::optional<WholeFile> WholeFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    WholeFile whole;
#ifdef Q_OS_LINUX
    const qint64 size = file.size();
    if (size > 0) {
        void* area = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (area != MAP_FAILED) {
            whole.m_area = area;
            whole.m_areaSize = size_t(size);
            // A file that changed size meanwhile is read as far as it goes now, as readAll() would;
            // one that grew is read by readAll().
            qint64 got = 0;
            while (got < size) {
                const qint64 n = file.read(static_cast<char*>(area) + got, size - got);
                if (n <= 0)
                    break;
                got += n;
            }
            if (file.error() != QFileDevice::NoError)
                return std::nullopt;
            if (got == size && !file.atEnd()) {
                whole.m_bytes = QByteArray(static_cast<const char*>(area), got) + file.readAll();
                if (file.error() != QFileDevice::NoError)
                    return std::nullopt;
                return whole;
            }
            whole.m_bytes = QByteArray::fromRawData(static_cast<const char*>(area), got);
            return whole;
        }
    }
#endif
    whole.m_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return whole;
}

std::optional<WholeFile> WholeFile::mapReplacedWhole(const QString& path) {
#ifdef Q_OS_LINUX
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > 0) {
        void* area = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
        if (area != MAP_FAILED) {
            WholeFile whole;
            whole.m_area = area;
            whole.m_areaSize = size_t(size);
            whole.m_bytes = QByteArray::fromRawData(static_cast<const char*>(area), size);
            return whole;
        }
    }
#endif
    return read(path);
}

bool WholeFile::readInto(const QString& path, QByteArray& buffer) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (buffer.capacity() < size)
        buffer = QByteArray(); // not resized in place: that would copy what it holds first
    buffer.resize(size);
    // A file that changed size meanwhile is read as far as it goes now, as readAll() would.
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(buffer.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    buffer.resize(got);
    if (got == size && !file.atEnd())
        buffer += file.readAll();
    return file.error() == QFileDevice::NoError;
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_area(std::exchange(other.m_area, nullptr)),
      m_areaSize(std::exchange(other.m_areaSize, 0)) {}

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept {
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_area, other.m_area);
    std::swap(m_areaSize, other.m_areaSize);
    return *this;
}

WholeFile::~WholeFile() {
    // The bytes refer to the area: let go of them first.
    m_bytes = QByteArray();
#ifdef Q_OS_LINUX
    if (m_area)
        ::munmap(m_area, m_areaSize);
#endif
}
