#include "BriefPanelGeometry.h"

#include <algorithm>

namespace BriefPanelGeometry {

Layout layout(QSizeF area, QSizeF size, QPointF offset) {
    Layout l;
    l.maxWidth = area.width() - kAreaMargin;
    l.maxHeight = area.height() - kAreaMargin - kGrabBarHeight;
    l.editor = QSizeF(std::min(l.maxWidth, size.width()), std::min(l.maxHeight, size.height()));
    const QSizeF panel(l.editor.width(), l.editor.height() + kGrabBarHeight);
    const qreal limitX = std::max(0.0, (area.width() - panel.width()) / 2 - kEdgeInset);
    const qreal limitY = std::max(0.0, (area.height() - panel.height()) / 2 - kEdgeInset);
    l.shownOffset = QPointF(std::clamp(offset.x(), -limitX, limitX), std::clamp(offset.y(), -limitY, limitY));
    const QPointF centre(area.width() / 2 + l.shownOffset.x(), area.height() / 2 + l.shownOffset.y());
    l.panel = QRectF(centre.x() - panel.width() / 2, centre.y() - panel.height() / 2, panel.width(),
                     panel.height());
    return l;
}

QSizeF resized(QSizeF start, QPointF translation, qreal maxWidth, qreal maxHeight) {
    const auto bound = [](qreal value, qreal minimum, qreal maximum) {
        if (value <= minimum)
            value = minimum;
        return value > maximum ? maximum : value;
    };
    return QSizeF(bound(start.width() + 2 * translation.x(), kMinimumWidth, maxWidth),
                  bound(start.height() + 2 * translation.y(), kMinimumHeight, maxHeight));
}

} // namespace BriefPanelGeometry
