#pragma once

#include "pdf/TrackedAnchorKey.h"
#include "pdf/TrackedSource.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QHash>
#include <QList>
#include <QUuid>

// The passages of the open document whose positions the PDF view reports: each anchor of a comment
// card (role Comment), each end of a cross-reference (CrossRef), and each anchor of any card while
// the notes panel stands beside the page (Card). Anchors in other documents and anchors without
// quads are left out.
namespace TrackedAnchors {

QHash<TrackedAnchorKey, TrackedSource> compute(const QList<WorkspaceObject>& cards,
                                               const QList<WorkspaceObject>& crossRefs, QUuid documentId,
                                               bool notesBesidePage);

} // namespace TrackedAnchors
