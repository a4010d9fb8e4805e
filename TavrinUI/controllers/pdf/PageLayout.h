#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// Where each page sits in the PDF view's scrolled content: pages one under the other, centred,
// with a gap around each, at a zoom (pixels per point).
class PageLayout {
public:
    static constexpr double gap = 12; // pixels around pages

    void setPageSizes(QList<QSizeF> displaySizes); // points
    void setZoom(double zoom);
    void setViewportWidth(double width);

    double zoom() const { return m_zoom; }
    int pageCount() const { return int(m_sizes.size()); }
    QRectF pageRect(int page) const; // content pixels; empty for a page that does not exist
    QSizeF contentSize() const { return m_contentSize; }
    // The zoom at which the widest page fills the viewport width between the gaps.
    double fitWidthZoom(double viewportWidth) const;
    // The page at a content y, or the nearest one; -1 without pages.
    int pageAt(double y) const;
    // Pages that overlap the content band [top, bottom], in order.
    QList<int> pagesBetween(double top, double bottom) const;
    // The page the reading position is on when the band [top, bottom] is on screen: the page at its
    // top while at least half of that page, or half the band, shows; otherwise the page that shows
    // most of the band (the first of equals). -1 without pages.
    int currentPage(double top, double bottom) const;

private:
    void relayout();

    QList<QSizeF> m_sizes;
    QList<QRectF> m_rects;
    double m_zoom = 1;
    double m_viewportWidth = 0;
    QSizeF m_contentSize;
};
