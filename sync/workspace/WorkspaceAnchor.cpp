/*
 * Converts rectangles to and from the 8-number quad lists an anchor stores, and compares anchors
 * field by field, reading quads as numbers.
 */
#include "sync/workspace/WorkspaceAnchor.h"

#include "sync/workspace/RecordHash.h"

#include <algorithm>

QList<double> WorkspaceAnchor::quad(const QRectF& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // For example, the rect (10, 20, 30, 40) gives {10, 60, 40, 60, 10, 20, 40, 20}.
    return {x, y + h, x + w, y + h, x, y, x + w, y};
}

std::optional<QRectF> WorkspaceAnchor::rect(const QList<double>& quad) {
    if (quad.size() < 8)
        return std::nullopt;
    // Seeding from the first pair keeps boxes of all-negative coordinates exact; numbers past the
    // eighth widen the box too.
    double minX = quad[0], maxX = quad[0], minY = quad[1], maxY = quad[1];
    for (qsizetype i = 0; i < quad.size(); ++i) {
        const double v = quad[i];
        if (i % 2 == 0) {
            minX = std::min(minX, v);
            maxX = std::max(maxX, v);
        } else {
            minY = std::min(minY, v);
            maxY = std::max(maxY, v);
        }
    }
    // The list above gives x from 10 to 40 and y from 20 to 60, so (10, 20, 30, 40) again.
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QList<QRectF> WorkspaceAnchor::rects() const {
    QList<QRectF> result;
    // Quad lists shorter than 8 numbers are skipped, so the result can be shorter than `quads`.
    for (const auto& q : quads)
        if (auto r = rect(q))
            result.append(*r);
    return result;
}

bool WorkspaceAnchor::operator==(const WorkspaceAnchor& other) const {
    const auto sameNumbers = [](const QList<double>& a, const QList<double>& b) {
        // Double == matches 0 and -0, and lists of different lengths never match.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    return documentId == other.documentId && pageId == other.pageId && pageIndex == other.pageIndex &&
           std::equal(quads.begin(), quads.end(), other.quads.begin(), other.quads.end(), sameNumbers) &&
           quoteExact == other.quoteExact && label == other.label;
}

size_t qHash(const WorkspaceAnchor& a, size_t seed) noexcept {
    return RecordHash::combine(seed, a.documentId, a.pageId, a.pageIndex, a.quads, a.quoteExact, a.label);
}
