/*
 * Picks the one brief or page ink that every reader and writer uses. It scans all objects and
 * keeps the best by updatedAt, then id, so hash order never matters.
 */
#include "PreferredObject.h"

namespace {

bool isNewer(const WorkspaceObject& a, const WorkspaceObject& b) {
    // updatedAt is an optional, so an object without a time always loses to one with a time.
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    // Equal times fall to the smaller id, so two devices pick the same object.
    return a.id < b.id;
}

} // namespace

std::optional<WorkspaceObject> preferredBrief(const QHash<QUuid, WorkspaceObject>& objects) {
    std::optional<WorkspaceObject> best;
    for (const WorkspaceObject& o : objects)
        if (o.kind == WorkspaceObjectKind::brief && (!best || isNewer(o, *best)))
            best = o;
    return best;
}

bool isDocumentInk(const WorkspaceObject& object, QUuid documentId) {
    return object.kind == WorkspaceObjectKind::ink && object.coordSpace == CoordSpace::document &&
           !object.anchors.isEmpty() && object.anchors.first().documentId == documentId;
}

bool isPreferredInk(const WorkspaceObject& candidate, const WorkspaceObject& current) {
    // An object with ink data beats one without, whatever their times.
    if (candidate.inkData.has_value() != current.inkData.has_value())
        return candidate.inkData.has_value();
    return isNewer(candidate, current);
}

std::optional<WorkspaceObject> preferredPageInk(const QHash<QUuid, WorkspaceObject>& objects,
                                                QUuid documentId, qint64 pageIndex) {
    std::optional<WorkspaceObject> best;
    for (const WorkspaceObject& o : objects)
        if (isDocumentInk(o, documentId) && o.anchors.first().pageIndex == pageIndex &&
            (!best || isPreferredInk(o, *best)))
            best = o;
    return best;
}
