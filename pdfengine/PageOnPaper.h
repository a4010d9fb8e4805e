#pragma once

#include <QImage>
#include <QtGlobal>

// A page as the engine drew it (on a transparent background) laid on white paper: the opaque 32-bit
// (RGB32) pixels written to `out`, an image of the same size whose lines are bytesPerLine apart, which
// may be the drawn image's own pixels (an ARGB32 image is then laid on paper in place).
void layPageOnPaper(const QImage& drawn, uchar* out, qsizetype bytesPerLine);
