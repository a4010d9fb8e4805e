/*
 * Lays pages out top to bottom and answers which pages a scrolled band covers. Each setter that
 * changes an input rebuilds every page rectangle and the content size at once, so queries always
 * see the latest sizes, zoom and width.
 */
#include "PageLayout.h"

#include <algorithm>
#include <cmath>

void PageLayout::setPageSizes(QList<QSizeF> displaySizes) {
    m_sizes = std::move(displaySizes);
    relayout();
}

void PageLayout::setZoom(double zoom) {
    // A zero or negative zoom is ignored.
    if (zoom > 0 && zoom != m_zoom) {
        m_zoom = zoom;
        relayout();
    }
}

void PageLayout::setViewportWidth(double width) {
    if (width != m_viewportWidth) {
        m_viewportWidth = width;
        relayout();
    }
}

QRectF PageLayout::pageRect(int page) const {
    return page >= 0 && page < m_rects.size() ? m_rects[page] : QRectF();
}

double PageLayout::fitWidthZoom(double viewportWidth) const {
    double widest = 0;
    for (const QSizeF& size : m_sizes)
        widest = std::max(widest, size.width());
    if (widest <= 0)
        return 1;
    // A viewport of 624 with a widest page of 600 points gives (624 - 24) / 600 = 1; the result
    // never drops below 0.05.
    return std::max(0.05, (viewportWidth - 2 * gap) / widest);
}

void PageLayout::relayout() {
    m_rects.clear();
    m_rects.reserve(m_sizes.size());
    double widest = 0;
    for (const QSizeF& size : m_sizes)
        widest = std::max(widest, size.width() * m_zoom);
    // Content is at least as wide as the viewport, so narrow pages centre in the view.
    double contentWidth = std::max(m_viewportWidth, widest + 2 * gap);
    double y = gap;
    for (const QSizeF& size : m_sizes) {
        double w = size.width() * m_zoom, h = size.height() * m_zoom;
        // Whole-pixel origins keep page images, overlays and conversions on the same pixel grid.
        m_rects.append(QRectF(std::round((contentWidth - w) / 2), std::round(y), w, h));
        y += h + gap;
    }
    // y already includes the gap after the last page: two 100-pixel pages at zoom 1 get tops 12
    // and 124 and a content height of 236.
    m_contentSize = QSizeF(contentWidth, m_sizes.isEmpty() ? 0 : y);
}

int PageLayout::pageAt(double y) const {
    if (m_rects.isEmpty())
        return -1;
    // Each page owns content y down to the middle of the gap under it; y above the first page
    // gives page 0, and y below the last gives the last page.
    auto it = std::lower_bound(m_rects.begin(), m_rects.end(), y, [](const QRectF& rect, double value) {
        return rect.bottom() + gap / 2 < value;
    });
    if (it == m_rects.end())
        return int(m_rects.size()) - 1;
    return int(it - m_rects.begin());
}

QList<int> PageLayout::pagesBetween(double top, double bottom) const {
    QList<int> pages;
    if (m_rects.isEmpty())
        return pages;
    // Starts at the page under top and stops at the first page that begins below bottom.
    for (int page = std::max(0, pageAt(top)); page < m_rects.size() && m_rects[page].top() <= bottom;
         ++page) {
        if (m_rects[page].bottom() >= top)
            pages.append(page);
    }
    return pages;
}

int PageLayout::currentPage(double top, double bottom) const {
    const QList<int> pages = pagesBetween(top, bottom);
    if (pages.isEmpty())
        return pageAt(top);
    const auto shown = [&](int page) {
        return std::max(0.0, std::min(bottom, m_rects[page].bottom()) - std::max(top, m_rects[page].top()));
    };
    const int first = pages.first();
    // Keeps the page at the band's top while it shows half of itself or half the band; otherwise
    // the page showing most wins, with ties going to the earlier page.
    if (shown(first) >= m_rects[first].height() / 2 || shown(first) >= (bottom - top) / 2)
        return first;
    int best = first;
    for (int page : pages)
        if (shown(page) > shown(best))
            best = page;
    return best;
}
