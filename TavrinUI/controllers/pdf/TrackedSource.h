#pragma once

#include <QRectF>

// A passage whose position on screen the PDF view reports while it is tracked.
struct TrackedSource {
    qint64 pageIndex = 0;
    QRectF rect; // page space (x, y = lower edge)

    bool operator==(const TrackedSource&) const = default;
};
