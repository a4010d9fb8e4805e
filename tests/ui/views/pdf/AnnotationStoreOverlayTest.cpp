/*
 * Tests that an AnnotationStore fills each page overlay it is given with that page's highlights
 * and ink, and keeps the overlay current as annotations and strokes are added, removed, undone or
 * replaced wholesale. The store keeps its live overlays in a map by page: overlayView registers
 * one, and overlayDidEnd unregisters it only while it is still the overlay registered for its
 * page. An overlay deleted without its end drops out of that map, and later changes leave it
 * alone.
 */
#include "pdf/AnnotationStore.h"
#include "pdf/InkDrawing.h"
#include "pdf/PageInkOverlayView.h"

#include <gtest/gtest.h>

namespace {

// One 612 by 792 page geometry, shared by every overlay here.
const PageGeometry letter{{QRectF(0, 0, 612, 792), 0}};

// Each call makes a new id, so two highlights at one `y` are still distinct.
ReaderAnnotation highlight(qint64 page, double y = 700) {
    return {QUuid::createUuid(), ReaderAnnotation::Kind::Highlight, page,
            {{72, y, 200, 12}},  QStringLiteral("#FFD60A"),         std::nullopt};
}

InkStroke stroke() {
    return InkStroke{{{1, 1}, {5, 5}}, 3, QStringLiteral("#0A84FF"), false};
}

TEST(AnnotationStoreOverlays, AnOverlayIsFilledAndKeptCurrent) {
    ReaderAnnotation onTwo = highlight(2);
    AnnotationStore store({onTwo, highlight(4)});
    // Ink is set per page as a drawing's JSON; only page 2 gets a stroke.
    store.setInk({{2, InkDrawing{{stroke()}}.toJson()}});

    PageInkOverlayView overlay(2, letter);
    // Filling takes only page 2's entries: the highlight on page 4 stays out.
    store.overlayView(overlay);
    EXPECT_EQ(store.liveOverlays().value(2), &overlay);
    EXPECT_EQ(overlay.annotations(), QList<ReaderAnnotation>{onTwo});
    EXPECT_EQ(overlay.highlightView()->annotations(), QList<ReaderAnnotation>{onTwo});
    EXPECT_EQ(overlay.inkView()->strokes().size(), 1);

    ReaderAnnotation added = highlight(2, 600);
    store.add(added);
    EXPECT_EQ(overlay.highlightView()->annotations().size(), 2);
    store.removeAnnotations({onTwo.id}, 2);
    EXPECT_EQ(overlay.highlightView()->annotations(), QList<ReaderAnnotation>{added});
    store.addStroke(stroke(), 2);
    EXPECT_EQ(overlay.inkView()->strokes().size(), 2);
    // Undo takes back the last addStroke, so the ink returns from 2 strokes to 1.
    store.undo();
    EXPECT_EQ(overlay.inkView()->strokes().size(), 1);

    store.setAnnotations({});
    EXPECT_TRUE(overlay.highlightView()->annotations().isEmpty());
    store.setInk({});
    EXPECT_TRUE(overlay.inkView()->strokes().isEmpty());
    // Ink that is not a drawing's JSON shows as no strokes.
    store.setInk({{2, "not ink"}});
    EXPECT_TRUE(overlay.inkView()->strokes().isEmpty());
}

TEST(AnnotationStoreOverlays, APageWithNothingStillGetsARegisteredOverlay) {
    AnnotationStore store;
    PageInkOverlayView overlay(7, letter);
    store.overlayView(overlay);
    // The page is registered even though it has no annotations and no ink.
    EXPECT_EQ(store.liveOverlays().keys(), QList<qint64>{7});
    EXPECT_TRUE(overlay.highlightView()->shapes().isEmpty());
    EXPECT_TRUE(overlay.inkView()->strokes().isEmpty());
}

TEST(AnnotationStoreOverlays, ANewerOverlayOfAPageOutlivesTheEndOfAnOlderOne) {
    AnnotationStore store({highlight(1)});
    PageInkOverlayView first(1, letter), second(1, letter);
    store.overlayView(first);
    store.overlayView(second);
    EXPECT_EQ(store.liveOverlays().value(1), &second);
    // Ending the older overlay must not unregister the newer one for the same page.
    store.overlayDidEnd(first);
    EXPECT_EQ(store.liveOverlays().value(1), &second);
    store.overlayDidEnd(second);
    EXPECT_TRUE(store.liveOverlays().isEmpty());

    store.add(highlight(1, 500)); // no longer live: left alone
    // It keeps the single highlight it was filled with.
    EXPECT_EQ(second.highlightView()->annotations().size(), 1);
}

TEST(AnnotationStoreOverlays, AnOverlayDestroyedWithoutItsEndIsNeverTouched) {
    AnnotationStore store;
    auto* overlay = new PageInkOverlayView(0, letter);
    store.overlayView(*overlay);
    delete overlay;
    EXPECT_TRUE(store.liveOverlays().isEmpty());
    store.add(highlight(0));
    store.setInk({{0, InkDrawing{{stroke()}}.toJson()}});
    // addStroke still succeeds with no live overlay for the page.
    EXPECT_TRUE(store.addStroke(stroke(), 0));
}

} // namespace
