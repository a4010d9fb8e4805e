#pragma once

class PageOverlay;

// The PDF view's source of page overlays. The view builds an empty overlay for every page it shows
// and hands it over; the source fills it and keeps it current until the view reports its end.
// Both calls come from the GUI thread.
class PageAnnotationProviding {
public:
    virtual ~PageAnnotationProviding() = default;

    // A page came on screen with this new overlay; it replaces any earlier overlay of the page.
    virtual void overlayView(PageOverlay& overlay) = 0;
    // The view no longer shows this overlay. An older overlay's end leaves a newer one of its page.
    virtual void overlayDidEnd(PageOverlay& overlay) = 0;
};
