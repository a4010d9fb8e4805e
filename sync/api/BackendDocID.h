#pragma once

#include <QUuid>
#include <optional>

// Maps backend file ids to document UUIDs and back, the same on every launch and device:
// the UUID's 16 bytes are the ASCII magic "TVRDOCv1" and the id as a big-endian 64-bit integer.
namespace BackendDocID {

QUuid uuid(qint64 fileId);
// The file id a UUID carries, or nothing when it does not start with the magic.
std::optional<qint64> fileId(const QUuid& id);
bool isBackend(const QUuid& id);

} // namespace BackendDocID
