#pragma once

#include "pdf/InkStroke.h"

#include <QList>
#include <QRectF>
#include <QTransform>

class QPainter;

// Draws freehand strokes: pens opaque, highlighters translucent and multiplied with what lies
// below; a stroke of fewer than two points draws nothing. `toDevice` maps stroke points to the painter's
// coordinates; widths scale by `widthScale`. Page ink and drawn comments share it.
// A drawing too costly to paint at full size (however many points, however wide, in whatever
// order the decoder lets through) is painted into a smaller layer and laid over the page enlarged:
// blurred, but without freezing the window. Only lines that reach the painter's clip are drawn.
namespace InkPainter {

inline constexpr double highlighterAlpha = 0.35;
// What painting a drawing may cost at full size, in microseconds as estimated from its lines'
// number, lengths and widths; a costlier drawing is drawn in a smaller layer, with fewer points when
// there are very many, to cost about as much.
inline constexpr double costBudget = 150000;

void paint(QPainter& painter, const QList<InkStroke>& strokes, const QTransform& toDevice, double widthScale);

// What painting the strokes over `area` (in device pixels) costs at full size, as paint() estimates
// it, in microseconds. A pass over every point: cheap for the drawings it is asked about.
double estimatedCost(const QList<InkStroke>& strokes, const QTransform& toDevice, double widthScale,
                     const QRectF& area);

} // namespace InkPainter
