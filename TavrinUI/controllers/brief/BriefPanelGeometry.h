#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the floating brief panel stands over the area it floats on (all in points). The stored size
// and offset are what the user last left; only what is shown is limited, each time it is worked
// out, so the panel takes its stored place and size again when the area grows.
namespace BriefPanelGeometry {

inline constexpr qreal kGrabBarHeight = 18;
inline constexpr qreal kAreaMargin = 40;
inline constexpr qreal kEdgeInset = 8;
inline constexpr qreal kMinimumWidth = 420;
inline constexpr qreal kMinimumHeight = 320;
inline constexpr QSizeF kDefaultSize{760, 720};

struct Layout {
    qreal maxWidth = 0;  // the greatest editor width: area width less 40
    qreal maxHeight = 0; // the greatest editor height: area height less 40 less the grab bar
    QSizeF editor;       // the editor under the grab bar
    QPointF shownOffset; // the requested offset held within the limits
    QRectF panel;        // grab bar and editor, in the area's coordinates

    bool operator==(const Layout&) const = default;
};

// `size`: the editor size asked for; `offset`: from the area's centre. An offset of (0, 0)
// centres the panel; the limits keep it at least 8 points inside the area.
Layout layout(QSizeF area, QSizeF size, QPointF offset);

// The size a resize drag gives: the start plus twice the translation (the panel is positioned by
// its centre, so the dragged corner follows the pointer), raised to 420 × 320 and then lowered to
// the greatest editor size.
QSizeF resized(QSizeF start, QPointF translation, qreal maxWidth, qreal maxHeight);

} // namespace BriefPanelGeometry
