/*
 * Makes object identities: random without a sequence, or else two stable hashes of the seed and a
 * running count, shaped as a version 4 UUID.
 */
#include "ObjectIdSource.h"

#include "text/StableHash.h"

#include <QtEndian>

template <> QUuid IdSource<QUuid>::next() const {
    if (!m_sequence)
        return QUuid::createUuid();
    const quint64 taken = m_sequence->taken++;
    QByteArray bytes(16, Qt::Uninitialized);
    qToBigEndian(StableHash().add(m_sequence->seed).add(taken).add(0).value(), bytes.data());
    qToBigEndian(StableHash().add(m_sequence->seed).add(taken).add(1).value(), bytes.data() + 8);
    // A random-form (version 4, RFC 4122 variant) identity, as createUuid makes.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}
