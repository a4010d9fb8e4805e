#include "AnnotationMapping.h"

namespace {

std::optional<ReaderAnnotation::Kind> annotationKind(WorkspaceObjectKind kind) {
    switch (kind) {
    case WorkspaceObjectKind::highlight:
        return ReaderAnnotation::Kind::Highlight;
    case WorkspaceObjectKind::underline:
        return ReaderAnnotation::Kind::Underline;
    case WorkspaceObjectKind::strikeout:
        return ReaderAnnotation::Kind::Strikeout;
    default:
        return std::nullopt;
    }
}

WorkspaceObjectKind objectKind(ReaderAnnotation::Kind kind) {
    switch (kind) {
    case ReaderAnnotation::Kind::Underline:
        return WorkspaceObjectKind::underline;
    case ReaderAnnotation::Kind::Strikeout:
        return WorkspaceObjectKind::strikeout;
    case ReaderAnnotation::Kind::Highlight:
        break;
    }
    return WorkspaceObjectKind::highlight;
}

} // namespace

QList<double> quadList(const Quad& quad) {
    return WorkspaceAnchor::quad(quad.rect());
}

WorkspaceObject annotationObject(const ReaderAnnotation& annotation, QUuid documentId, QUuid projectId,
                                 QUuid spaceId, QDateTime updatedAt) {
    WorkspaceAnchor anchor{
        .documentId = documentId, .pageIndex = annotation.pageIndex, .quoteExact = annotation.quote};
    for (const Quad& quad : annotation.quads)
        anchor.quads.append(quadList(quad));
    return WorkspaceObject{.id = annotation.id,
                           .projectId = projectId,
                           .spaceId = spaceId,
                           .kind = objectKind(annotation.kind),
                           .coordSpace = CoordSpace::document,
                           .color = annotation.colorHex,
                           .anchors = {anchor},
                           .updatedAt = std::move(updatedAt),
                           .version = 1};
}

std::optional<ReaderAnnotation> workspaceObjectToReaderAnnotation(const WorkspaceObject& object) {
    const auto kind = annotationKind(object.kind);
    if (object.coordSpace != CoordSpace::document || !kind || object.anchors.isEmpty())
        return std::nullopt;
    const WorkspaceAnchor& anchor = object.anchors.first();
    QList<Quad> quads;
    for (const QRectF& rect : anchor.rects())
        quads.append(Quad::fromRect(rect));
    if (quads.isEmpty())
        return std::nullopt;
    return ReaderAnnotation{.id = object.id,
                            .kind = *kind,
                            .pageIndex = anchor.pageIndex,
                            .quads = quads,
                            .colorHex = object.color.value_or(QStringLiteral("#FFD60A")),
                            .quote = anchor.quoteExact};
}

std::optional<QRectF> boundingRect(const QList<QList<double>>& quads) {
    std::optional<QRectF> united;
    for (const auto& list : quads) {
        const auto rect = WorkspaceAnchor::rect(list);
        if (!rect)
            continue;
        if (!united) {
            united = rect;
            continue;
        }
        const double left = std::min(united->left(), rect->left());
        const double bottom = std::min(united->top(), rect->top());
        const double right = std::max(united->right(), rect->right());
        const double top = std::max(united->bottom(), rect->bottom());
        united = QRectF(left, bottom, right - left, top - bottom);
    }
    return united;
}
