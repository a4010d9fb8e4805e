#pragma once

#include "InkStroke.h"

#include <QByteArray>
#include <QList>
#include <optional>

// One page's ink, exchanged as page ink JSON:
// {"strokes":[{"points":[[x,y],...],"width":w,"colorHex":"#...","isHighlighter":bool}]}
// "isHighlighter" is written only when the stroke has a value; unknown keys are ignored on reading.
struct InkDrawing {
    QList<InkStroke> strokes; // drawing order: later strokes are drawn over earlier ones

    // Limits of what decoding accepts, so that a damaged or hostile record cannot exhaust memory.
    static constexpr qsizetype maxBytes = 32 * 1024 * 1024;
    static constexpr qsizetype maxStrokes = 20000;
    static constexpr qsizetype maxPointsPerStroke = 100000;
    static constexpr qsizetype maxTotalPoints = 2000000;
    // Widths are clamped to [0, maxStrokeWidth] page points on reading: far wider than any tool
    // draws, and narrow enough that painting a page's strokes stays quick.
    static constexpr double maxStrokeWidth = 100;
    // Coordinates are clamped to [-maxCoordinate, maxCoordinate] on reading: the largest page a PDF
    // may have is 14,400 points on a side, and a drawing's canvas is smaller still.
    static constexpr double maxCoordinate = 14400;

    // Compact JSON. Never fails: non-finite numbers, which JSON cannot carry, are written as 0 (the
    // store never produces them, since decoding and the view only hand it finite values).
    QByteArray toJson() const;

    // Decodes as a whole or not at all: wrong types, missing keys, non-finite numbers or content
    // beyond the limits above give nothing; only an out-of-range width or coordinate is clamped, so
    // that one stroke does not cost the page its other ink.
    static std::optional<InkDrawing> fromJson(const QByteArray& bytes);
};
