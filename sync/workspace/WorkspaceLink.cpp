/*
 * Hashes a link over all nine of its fields, the same fields its defaulted equality compares, so
 * equal links hash equally.
 */
#include "sync/workspace/WorkspaceLink.h"

#include "sync/workspace/RecordHash.h"

size_t qHash(const WorkspaceLink& l, size_t seed) noexcept {
    return RecordHash::combine(seed, l.id, l.projectId, l.spaceId, l.srcObjectId, l.dstObjectId, l.kind,
                               l.updatedAt, l.deletedAt, l.version);
}
