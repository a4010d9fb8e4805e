#pragma once

#include <QRegion>

class QWidget;

// Repaints part of a masked overlay together with what lies below it there. Qt repaints a region of
// a widget only where its opaque children do not cover it, and a masked widget only inside its mask:
// neither reaches the pixels an overlay leaves when its mask shrinks (a badge that moved or went).
namespace OverlayRepaint {

// `region` is in the overlay's coordinates; it may lie outside the overlay's mask.
void repaint(QWidget& overlay, const QRegion& region);

} // namespace OverlayRepaint
