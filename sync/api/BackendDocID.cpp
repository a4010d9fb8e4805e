/*
 * Builds UUIDs that carry backend file ids and reads them back. uuid writes the magic and then the
 * id's eight big-endian bytes; fileId reverses this only when the magic matches.
 */
#include "sync/api/BackendDocID.h"

#include <QByteArray>
#include <QtEndian>

namespace BackendDocID {

namespace {
const QByteArray kMagic = QByteArrayLiteral("TVRDOCv1");
}

QUuid uuid(qint64 fileId) {
    QByteArray bytes = kMagic;
    bytes.resize(16);
    qToBigEndian(fileId, bytes.data() + 8);
    return QUuid::fromRfc4122(bytes);
}

std::optional<qint64> fileId(const QUuid& id) {
    const QByteArray bytes = id.toRfc4122();
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    return qFromBigEndian<qint64>(bytes.constData() + 8);
}

bool isBackend(const QUuid& id) {
    return fileId(id).has_value();
}

} // namespace BackendDocID
