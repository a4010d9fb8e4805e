#pragma once

#include <QRectF>
#include <QUuid>
#include <optional>

// A request to scroll the PDF view. Each request has a fresh id, so asking twice for the same place
// is two requests; the view acts once per id.
struct AnchorNavTarget {
    QUuid id;
    qint64 pageIndex = 0;
    std::optional<QRectF> rect; // page space (x, y = lower edge); absent: the page as a whole

    bool operator==(const AnchorNavTarget&) const = default;
};
