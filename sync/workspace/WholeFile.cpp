#include "sync/workspace/WholeFile.h"

#include <QFile>

namespace WholeFile {

bool readInto(const QString& path, QByteArray& buffer) {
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

} // namespace WholeFile
