#pragma once

#include "WorkspaceObject.h"
#include "pdf/TrackedSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// The passages of the open document whose positions the PDF view reports, by key:
// "comment:<id>:<i>" for each anchor of a comment card, "xref:<id>:<i>" for each end of a
// cross-reference, and "<id>#<i>" for each anchor of any card while the notes panel stands beside
// the page (ids in upper-case hyphenated form, i from 0). Anchors in other documents and anchors
// without quads are left out.
namespace TrackedAnchors {

QHash<QString, TrackedSource> compute(const QList<WorkspaceObject>& cards,
                                      const QList<WorkspaceObject>& crossRefs, QUuid documentId,
                                      bool notesBesidePage);

} // namespace TrackedAnchors
