#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// One freehand stroke in PDF page space (origin bottom-left). Strokes have no identity and no
// equality of their own: a page's strokes are a plain ordered list.
struct InkStroke {
    QList<QPointF> points; // drawing order
    double width = 0;      // page points
    QString colorHex;      // read with colorFromHex
    // true: translucent highlighter; false or absent: opaque pen. Every stroke made here sets it;
    // absent only in ink written without the key.
    std::optional<bool> isHighlighter;

    bool drawsAsHighlighter() const { return isHighlighter.value_or(false); }
};
