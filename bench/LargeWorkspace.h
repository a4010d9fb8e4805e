#pragma once

#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QUuid>

// A generated workspace with the mix of a worked-on project: mostly highlights with quads and
// quotes, cards with text, and some pages of ink, all in one document whose id is the project's.
namespace LargeWorkspace {

inline const QDateTime kStart(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

inline WorkspaceObject makeObject(QUuid project, int i, QDateTime at) {
    WorkspaceObject o{.id = QUuid::createUuid(), .projectId = project, .spaceId = project, .updatedAt = at};
    const WorkspaceAnchor anchor{.documentId = project,
                                 .pageIndex = i % 300,
                                 .quads = {WorkspaceAnchor::quad(QRectF(72, 700 - i % 600, 420, 12)),
                                           WorkspaceAnchor::quad(QRectF(72, 686 - i % 600, 300, 12))},
                                 .quoteExact = QString(120, QChar(u'a' + i % 26))};
    if (i % 10 < 7) {
        o.kind = WorkspaceObjectKind::highlight;
        o.color = QStringLiteral("#FFD60A");
        o.anchors = {anchor};
    } else if (i % 10 < 9) {
        o.kind = WorkspaceObjectKind::comment;
        o.coordSpace = CoordSpace::canvas;
        o.canvas = CanvasRect{10, double(i), 240, 120};
        o.text = QString(200, QChar(u'n'));
        o.anchors = {anchor};
    } else {
        o.kind = WorkspaceObjectKind::ink;
        o.inkData = QByteArray(4096, 'k');
        o.anchors = {WorkspaceAnchor{.documentId = project, .pageIndex = i % 300}};
    }
    return o;
}

// `count` objects, one second apart from kStart.
inline QList<WorkspaceObject> makeObjects(QUuid project, int count) {
    QList<WorkspaceObject> objects;
    objects.reserve(count);
    for (int i = 0; i < count; ++i)
        objects.append(makeObject(project, i, kStart.addSecs(i)));
    return objects;
}

} // namespace LargeWorkspace
