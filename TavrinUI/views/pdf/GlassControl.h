#pragma once

#include <QPainterPath>
#include <QPalette>

class QPainter;

// The look of the floating controls over the page (the ask button, the notes panel's buttons): a
// translucent pane of the window colour with a fine light edge inside the given outline, lighter
// under the pointer and darker while pressed.
namespace GlassControl {

void paint(QPainter& painter, const QPainterPath& shape, const QPalette& palette, bool hovered = false,
           bool pressed = false);

} // namespace GlassControl
