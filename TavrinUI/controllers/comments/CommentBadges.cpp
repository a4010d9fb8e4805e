#include "CommentBadges.h"

#include "workspace/WorkspaceController.h"

namespace CommentBadges {
namespace {

// The key's pieces after its prefix, or nothing when it has another prefix or the point lies at or
// above the top edge.
std::optional<QStringList> keyPieces(const QString& key, const QPointF& point, const QString& prefix) {
    if (!key.startsWith(prefix) || !(point.y() > 0))
        return std::nullopt;
    return key.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

std::optional<QUuid> canonicalUuid(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() || id.toString(QUuid::WithoutBraces) != text.toLower())
        return std::nullopt;
    return id;
}

} // namespace

QList<CommentBubble> commentBubbles(const QHash<QString, QPointF>& positions,
                                    const WorkspaceController& workspace, QUuid documentId) {
    const QHash<QUuid, int> numbers = workspace.commentNumbers(documentId);
    QList<CommentBubble> bubbles;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        const auto pieces = keyPieces(it.key(), it.value(), QStringLiteral("comment:"));
        if (!pieces || pieces->size() < 2)
            continue;
        const auto id = canonicalUuid(pieces->at(1));
        if (!id)
            continue;
        bubbles.append(CommentBubble{it.key(), *id, numbers.value(*id, 0), it.value()});
    }
    return bubbles;
}

QList<CrossRefMarker> crossRefMarkers(const QHash<QString, QPointF>& positions,
                                      const WorkspaceController& workspace, QUuid documentId) {
    const QHash<QUuid, int> numbers = workspace.crossRefNumbers(documentId);
    QHash<QUuid, QString> labels;
    for (const WorkspaceObject& ref : workspace.crossRefs())
        labels.insert(ref.id, ref.text.value_or(QString()));
    QList<CrossRefMarker> markers;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        const auto pieces = keyPieces(it.key(), it.value(), QStringLiteral("xref:"));
        if (!pieces || pieces->size() < 3)
            continue;
        const auto id = canonicalUuid(pieces->at(1));
        bool isNumber = false;
        const qint64 index = pieces->at(2).toLongLong(&isNumber);
        if (!id || !isNumber)
            continue;
        markers.append(
            CrossRefMarker{it.key(), *id, index, numbers.value(*id, 0), it.value(), labels.value(*id)});
    }
    return markers;
}

} // namespace CommentBadges
