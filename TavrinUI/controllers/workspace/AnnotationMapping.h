#pragma once

#include "pdf/ReaderAnnotation.h"
#include "pdfengine/Quad.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QUuid>
#include <optional>

// The two forms of a text annotation: the PDF view's ReaderAnnotation with Quads, and the workspace
// object that stores it with one anchor whose quad lists hold 8 numbers per rectangle.

// The 8 numbers stored for one Quad: x, y + height, x + width, y + height, x, y, x + width, y.
QList<double> quadList(const Quad& quad);

// The object that stores `annotation` in `documentId`: the annotation's id, kind and colour, one
// anchor with its page, quads and quote, version 1.
WorkspaceObject annotationObject(const ReaderAnnotation& annotation, QUuid documentId, QUuid projectId,
                                 QUuid spaceId, QDateTime updatedAt);

// The annotation an object shows on its first anchor's page: only document-space highlights,
// underlines and strikeouts whose first anchor has at least one quad list of 8 or more numbers.
// An object without a colour is shown in "#FFD60A". Later anchors are not used.
std::optional<ReaderAnnotation> workspaceObjectToReaderAnnotation(const WorkspaceObject& object);

// The rectangle, in page points, around every quad list of 8 or more numbers; nothing when there
// is none. Safe from any thread.
std::optional<QRectF> boundingRect(const QList<QList<double>>& quads);
