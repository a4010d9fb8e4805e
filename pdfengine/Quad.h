#pragma once

#include <QHashFunctions>
#include <QRectF>

// One marked rectangle in PDF page points, origin at the page's bottom-left, y upwards.
struct Quad {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The same rectangle as a QRectF in page space (top() is the lower edge, since y grows upwards).
    QRectF rect() const { return QRectF(x, y, width, height); }
    static Quad fromRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

    bool operator==(const Quad&) const = default;
};

size_t qHash(const Quad& quad, size_t seed = 0);
