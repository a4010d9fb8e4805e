#pragma once

#include "pdf/InkStroke.h"
#include "pdf/InkTool.h"

#include <QList>
#include <QPointF>

// The look of a freehand stroke per tool: the pen draws blue 3-point lines, the highlighter
// translucent yellow 18-point bands.
namespace InkStrokeStyle {

InkStroke stroke(InkTool tool, QList<QPointF> pagePoints);

} // namespace InkStrokeStyle
