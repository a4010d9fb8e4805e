#include "TrackedAnchors.h"

#include "TrackedAnchorSet.h"

namespace TrackedAnchors {

QHash<TrackedAnchorKey, TrackedSource> compute(const QList<WorkspaceObject>& cards,
                                               const QList<WorkspaceObject>& crossRefs, QUuid documentId,
                                               bool notesBesidePage) {
    TrackedAnchorSet set;
    set.rebuild(cards, crossRefs, documentId, notesBesidePage);
    return set.anchors().all();
}

} // namespace TrackedAnchors
