#pragma once

#include "sync/workspace/WorkspaceObject.h"

#include <QHash>
#include <QUuid>
#include <optional>

// Two devices can each make the object that should exist once (a page's ink, the brief) before
// they sync. Every reader and writer then takes the same one, so an edit always lands on the
// object that is shown.

// The brief: the latest updatedAt, then the smaller id.
std::optional<WorkspaceObject> preferredBrief(const QHash<QUuid, WorkspaceObject>& objects);

// The ink object of a document page (kind ink, document space, first anchor on that page): one
// with ink data before one without, then the latest updatedAt, then the smaller id.
std::optional<WorkspaceObject> preferredPageInk(const QHash<QUuid, WorkspaceObject>& objects,
                                                QUuid documentId, qint64 pageIndex);

// Whether `object` is a document-space ink object whose first anchor lies in the document.
bool isDocumentInk(const WorkspaceObject& object, QUuid documentId);

// Whether `candidate` goes before `current` in the order of preferredPageInk().
bool isPreferredInk(const WorkspaceObject& candidate, const WorkspaceObject& current);
