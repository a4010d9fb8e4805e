#include "TrackedAnchors.h"

#include "workspace/AnnotationMapping.h"

namespace TrackedAnchors {

namespace {

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <typename KeyOf>
void track(QHash<QString, TrackedSource>& map, const WorkspaceObject& object, QUuid documentId, KeyOf keyOf) {
    for (qsizetype i = 0; i < object.anchors.size(); ++i) {
        const WorkspaceAnchor& anchor = object.anchors[i];
        if (anchor.documentId != documentId)
            continue;
        if (const auto rect = boundingRect(anchor.quads))
            map.insert(keyOf(idText(object.id), QString::number(i)), TrackedSource{anchor.pageIndex, *rect});
    }
}

} // namespace

QHash<QString, TrackedSource> compute(const QList<WorkspaceObject>& cards,
                                      const QList<WorkspaceObject>& crossRefs, QUuid documentId,
                                      bool notesBesidePage) {
    QHash<QString, TrackedSource> map;
    for (const WorkspaceObject& card : cards)
        if (card.kind == WorkspaceObjectKind::comment)
            track(map, card, documentId, [](const QString& id, const QString& i) {
                return QStringLiteral("comment:") + id + QLatin1Char(':') + i;
            });
    for (const WorkspaceObject& link : crossRefs)
        track(map, link, documentId, [](const QString& id, const QString& i) {
            return QStringLiteral("xref:") + id + QLatin1Char(':') + i;
        });
    if (notesBesidePage)
        for (const WorkspaceObject& card : cards)
            track(map, card, documentId,
                  [](const QString& id, const QString& i) { return id + QLatin1Char('#') + i; });
    return map;
}

} // namespace TrackedAnchors
