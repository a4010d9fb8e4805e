#pragma once

#include "pdf/InkStroke.h"

#include <QList>
#include <QTransform>

class QPainter;

// Draws freehand strokes: pens opaque, highlighters translucent and multiplied with what lies
// below; a stroke of fewer than two points draws nothing. `toDevice` maps stroke points to the painter's
// coordinates; widths scale by `widthScale`. Page ink and drawn comments share it.
namespace InkPainter {

inline constexpr double highlighterAlpha = 0.35;

void paint(QPainter& painter, const QList<InkStroke>& strokes, const QTransform& toDevice, double widthScale);

} // namespace InkPainter
