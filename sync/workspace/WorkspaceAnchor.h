#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

// One place in one PDF document. A whole-document anchor has page index 0, no quads, and no quote,
// page id or label.
struct WorkspaceAnchor {
    QUuid documentId{};
    std::optional<QUuid> pageId{};
    qint64 pageIndex = 0; // from 0
    // One list per marked rectangle (one per selected line), in PDF page points with the origin at
    // the page's bottom-left: see quad() for the layout.
    QList<QList<double>> quads{};
    std::optional<QString> quoteExact{};
    // How a card relates to the passage, page or document this anchor names.
    std::optional<QString> label{};

    // Field by field; the quads numerically (0 equals -0), which QList<double>'s own comparison,
    // a byte comparison, would not give.
    bool operator==(const WorkspaceAnchor& other) const;

    // The 8 numbers written for a rectangle: its corners as x, y pairs in the order
    // (x, y + height), (x + width, y + height), (x, y), (x + width, y).
    static QList<double> quad(const QRectF& rect);
    // The bounding box of a quad list: even positions are x values, odd ones y values. Nothing for
    // a list of fewer than 8 numbers. quad() and rect() round-trip a rectangle exactly.
    static std::optional<QRectF> rect(const QList<double>& quad);
    // The rectangles of every quad list that yields one, in order.
    QList<QRectF> rects() const;
};

size_t qHash(const WorkspaceAnchor& anchor, size_t seed = 0) noexcept;
