/*
 * Builds canvas notes and hashes objects.
 */
#include "sync/workspace/WorkspaceObject.h"

#include "sync/workspace/RecordHash.h"

// Leaves colour, ink, rich text, paragraph table and deletion date empty and anchors empty; text
// and date are moved in.
WorkspaceObject WorkspaceObject::note(QUuid projectId, QUuid spaceId, QString text, CanvasRect at,
                                      QDateTime updatedAt, QUuid id) {
    return WorkspaceObject{.id = id,
                           .projectId = projectId,
                           .spaceId = spaceId,
                           .kind = WorkspaceObjectKind::comment,
                           .coordSpace = CoordSpace::canvas,
                           .canvas = at,
                           .text = std::move(text),
                           .updatedAt = std::move(updatedAt),
                           .version = 1};
}

// Combines all fifteen fields, matching the defaulted equality so equal objects hash equally;
// anchors and optionals go through RecordHash's own overloads.
size_t qHash(const WorkspaceObject& o, size_t seed) noexcept {
    return RecordHash::combine(seed, o.id, o.projectId, o.spaceId, o.kind, o.coordSpace, o.canvas, o.color,
                               o.text, o.inkData, o.richText, o.anchors, o.updatedAt, o.deletedAt, o.version,
                               o.paragraphTable);
}
