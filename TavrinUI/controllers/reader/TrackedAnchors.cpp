#include "TrackedAnchors.h"

#include "workspace/AnnotationMapping.h"

namespace TrackedAnchors {

namespace {

void track(QHash<TrackedAnchorKey, TrackedSource>& map, const WorkspaceObject& object, QUuid documentId,
           TrackedAnchorKey::Role role) {
    for (qsizetype i = 0; i < object.anchors.size(); ++i) {
        const WorkspaceAnchor& anchor = object.anchors[i];
        if (anchor.documentId != documentId)
            continue;
        if (const auto rect = boundingRect(anchor.quads))
            map.insert(TrackedAnchorKey{role, object.id, i}, TrackedSource{anchor.pageIndex, *rect});
    }
}

} // namespace

QHash<TrackedAnchorKey, TrackedSource> compute(const QList<WorkspaceObject>& cards,
                                               const QList<WorkspaceObject>& crossRefs, QUuid documentId,
                                               bool notesBesidePage) {
    QHash<TrackedAnchorKey, TrackedSource> map;
    for (const WorkspaceObject& card : cards)
        if (card.kind == WorkspaceObjectKind::comment)
            track(map, card, documentId, TrackedAnchorKey::Role::Comment);
    for (const WorkspaceObject& link : crossRefs)
        track(map, link, documentId, TrackedAnchorKey::Role::CrossRef);
    if (notesBesidePage)
        for (const WorkspaceObject& card : cards)
            track(map, card, documentId, TrackedAnchorKey::Role::Card);
    return map;
}

} // namespace TrackedAnchors
