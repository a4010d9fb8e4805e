/*
 * Tests InkCaptureLayer, which collects the points of a left-button drag and, on release, emits
 * strokeFinished with them. A tap with no move emits nothing, and the point list is emptied after
 * every release, so each stroke starts afresh. The static previewWidth and previewColor give each
 * tool's look, and the preview of the stroke in progress is painted with them.
 */
#include "pdf/InkCaptureLayer.h"

#include "PdfViewTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pdfviewtest;

namespace {

TEST(InkCaptureLayer, ReportsStrokesOfTwoPointsOrMoreAndStartsEachAfresh) {
    InkCaptureLayer layer(InkTool::Pen);
    layer.resize(300, 300);
    layer.show();
    QSignalSpy strokes(&layer, &InkCaptureLayer::strokeFinished);

    send(&layer, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton); // a tap
    send(&layer, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(strokes.count(), 0);
    // The tap's lone point is dropped, not carried into the next stroke.
    EXPECT_TRUE(layer.points().isEmpty());

    send(&layer, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    send(&layer, QEvent::MouseMove, {30, 25}, Qt::LeftButton);
    // A press and one move give two points, enough to report.
    EXPECT_EQ(layer.points().size(), 2);
    send(&layer, QEvent::MouseButtonRelease, {30, 25}, Qt::NoButton);
    ASSERT_EQ(strokes.count(), 1);
    EXPECT_EQ(strokes[0][0].value<QList<QPointF>>(), (QList<QPointF>{{20, 20}, {30, 25}}));
    EXPECT_TRUE(layer.points().isEmpty());

    drag(&layer, {100, 100}, {200, 100});
    ASSERT_EQ(strokes.count(), 2);
    EXPECT_EQ(strokes[1][0].value<QList<QPointF>>().first(), QPointF(100, 100));
    // The helper's drag delivers five points for this stroke.
    EXPECT_EQ(strokes[1][0].value<QList<QPointF>>().size(), 5);
}

TEST(InkCaptureLayer, PreviewLooksByTool) {
    EXPECT_EQ(InkCaptureLayer::previewWidth(InkTool::Pen), 3.0);
    EXPECT_EQ(InkCaptureLayer::previewColor(InkTool::Pen).alpha(), 255);
    EXPECT_EQ(InkCaptureLayer::previewWidth(InkTool::Highlighter), 18.0);
    QColor highlighter = InkCaptureLayer::previewColor(InkTool::Highlighter);
    EXPECT_EQ(highlighter.red(), 255);
    // The highlighter preview is translucent, at about 35 percent opacity.
    EXPECT_NEAR(highlighter.alphaF(), 0.35, 0.01);

    InkCaptureLayer layer(InkTool::Highlighter);
    layer.resize(100, 100);
    send(&layer, QEvent::MouseButtonPress, {10, 50}, Qt::LeftButton);
    send(&layer, QEvent::MouseMove, {90, 50}, Qt::LeftButton);
    QImage preview(100, 100, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::white);
    // With no release, this paints the stroke still in progress.
    layer.render(&preview);
    EXPECT_NE(preview.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_NE(preview.pixelColor(50, 42), QColor(Qt::white)); // 18 points wide
    // Twenty pixels above the line lies outside the nine-pixel half width, so it stays white.
    EXPECT_EQ(preview.pixelColor(50, 30), QColor(Qt::white));
}

} // namespace
