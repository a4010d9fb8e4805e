/*
 * Tests three page overlay widgets. HighlightLayerView turns annotation quads into screen shapes,
 * InkLayerView reads an ink drawing's JSON into strokes and paints them, and PageInkOverlayView
 * holds one of each over a page. Each test builds a page geometry and feeds in annotations or
 * InkDrawing JSON. It then checks either the shapes list or the pixels of a grabbed white page.
 */
#include "pdf/HighlightLayerView.h"
#include "pdf/InkDrawing.h"
#include "pdf/InkLayerView.h"
#include "pdf/PageInkOverlayView.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A 612 by 792 point page with 0 in its second field; the overlay test below passes 1 there and
// gets a turned page.
const PageGeometry letter{{QRectF(0, 0, 612, 792), 0}};

// Every mark lands on page 0 with a fresh id. The colour is a hex string, yellow unless given.
ReaderAnnotation mark(ReaderAnnotation::Kind kind, QList<Quad> quads, const char* color = "#FFD60A") {
    return {QUuid::createUuid(), kind, 0, std::move(quads), QString::fromUtf8(color), std::nullopt};
}

TEST(HighlightLayerView, DrawsEachKindWhereTheQuadIsOnScreen) {
    using Kind = ReaderAnnotation::Kind;
    using Shape = HighlightLayerView::Shape;
    struct Case {
        const char* name;
        Kind kind;
        double zoom;
        Shape expected;
    };
    const QColor yellow(255, 214, 10);
    QColor translucent = yellow;
    translucent.setAlphaF(0.35f);
    // Worked for the quad at page y 700, height 12, on the 792-point page, whose y runs up. Its
    // top in view is 792 - 712 = 80, so the fill is (72, 80, 200, 12). The strikeout runs through
    // the middle, 80 + 6 = 86. The underline sits half its width above the bottom: 92 - 1 = 91. At
    // 2x every length doubles, and the underline is 184 - 2 = 182 with width 4.
    const Case cases[] = {
        {"highlight", Kind::Highlight, 1, {Shape::Kind::Fill, QRectF(72, 80, 200, 12), {}, translucent, 0}},
        {"underline", Kind::Underline, 1, {Shape::Kind::Line, {}, QLineF(72, 91, 272, 91), yellow, 2}},
        {"strikeout", Kind::Strikeout, 1, {Shape::Kind::Line, {}, QLineF(72, 86, 272, 86), yellow, 2}},
        {"highlight at 2x",
         Kind::Highlight,
         2,
         {Shape::Kind::Fill, QRectF(144, 160, 400, 24), {}, translucent, 0}},
        {"underline at 2x",
         Kind::Underline,
         2,
         {Shape::Kind::Line, {}, QLineF(144, 182, 544, 182), yellow, 4}},
    };
    for (const Case& c : cases) {
        HighlightLayerView layer(letter);
        layer.setZoom(c.zoom);
        // A fresh layer for each case, so shapes from an earlier case cannot carry over.
        layer.setAnnotations({mark(c.kind, {{72, 700, 200, 12}})});
        QList<Shape> shapes = layer.shapes();
        ASSERT_EQ(shapes.size(), 1) << c.name;
        EXPECT_EQ(shapes[0].kind, c.expected.kind) << c.name;
        EXPECT_EQ(shapes[0].rect, c.expected.rect) << c.name;
        EXPECT_EQ(shapes[0].line, c.expected.line) << c.name;
        EXPECT_EQ(shapes[0].color.rgba(), c.expected.color.rgba()) << c.name;
        EXPECT_EQ(shapes[0].width, c.expected.width) << c.name;
    }
}

TEST(HighlightLayerView, OneShapePerQuadAndNothingForAnEmptyPage) {
    HighlightLayerView layer(letter);
    EXPECT_TRUE(layer.shapes().isEmpty());
    // Two quads in one highlight plus one strikeout: shapes follow annotations, then quads, so the
    // strikeout's shape is last.
    layer.setAnnotations({mark(ReaderAnnotation::Kind::Highlight, {{72, 700, 200, 12}, {72, 686, 100, 12}}),
                          mark(ReaderAnnotation::Kind::Strikeout, {{72, 600, 10, 12}}, "#GG0000")});
    QList<HighlightLayerView::Shape> shapes = layer.shapes();
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_EQ(shapes[2].color, QColor(Qt::white)); // an unreadable colour draws opaque white
    EXPECT_EQ(layer.shapes().size(), 3);           // asking again builds the same, not more
}

// Paints a white page with the overlay over it and returns the picture.
QImage paintOver(const QList<InkStroke>& strokes, QSize size = QSize(200, 200)) {
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);
    page.resize(size);
    // The page geometry matches the widget size, so one point is one pixel here and page y 150
    // lands 50 pixels from the top.
    PageGeometry geometry{{QRectF(0, 0, size.width(), size.height()), 0}};
    // The overlay is a child of the page, so grabbing the page paints both.
    PageInkOverlayView overlay(0, geometry, InkDrawing{strokes}.toJson(), &page);
    // RGB32 drops alpha, so pixels compare as the screen shows them.
    return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(InkLayerView, PensAreOpaqueAndHighlightersMultiply) {
    // Page space has y up: y 150 is 50 pixels from the top of a 200-point page.
    InkStroke pen{{{20, 150}, {180, 150}}, 10, QStringLiteral("#000000"), false};
    InkStroke highlighter{{{100, 190}, {100, 10}}, 18, QStringLiteral("#FFD60A"), true};
    QImage image = paintOver({pen, highlighter});
    EXPECT_EQ(image.pixelColor(40, 50), QColor(0, 0, 0));  // pen alone
    EXPECT_EQ(image.pixelColor(100, 50), QColor(0, 0, 0)); // highlighter multiplied over black
    QColor alone = image.pixelColor(100, 120);             // highlighter over white
    EXPECT_EQ(alone.red(), 255);
    // Multiplying over white leaves the highlighter colour at alpha 0.35. Red stays 255, and blue
    // is 255 × 0.65 + 10 × 0.35 ≈ 169.
    EXPECT_NEAR(alone.blue(), 255 * 0.65 + 10 * 0.35, 2);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST(InkLayerView, ColoursKeepOrLoseTheirOwnAlphaByTool) {
    // #0000FF80 is blue at about half alpha.
    InkStroke pen{{{20, 150}, {180, 150}}, 10, QStringLiteral("#0000FF80"), std::nullopt};
    InkStroke highlighter{{{20, 50}, {180, 50}}, 10, QStringLiteral("#0000FF80"), true};
    QImage image = paintOver({pen, highlighter});
    // A pen at half alpha over white keeps about half the red: 255 × 0.5 ≈ 127.
    EXPECT_NEAR(image.pixelColor(100, 50).red(), 127, 2);  // absent flag: a pen with its own alpha
    // The highlighter ignores the colour's own alpha. At 0.35 red is 255 × 0.65 ≈ 166, and
    // multiplying blue over white leaves blue at 255.
    EXPECT_NEAR(image.pixelColor(100, 150).red(), 166, 2); // highlighter: alpha 0.35 instead
    EXPECT_EQ(image.pixelColor(100, 150).blue(), 255);
}

TEST(InkLayerView, DrawsNothingForSinglePointsOrUnreadableInk) {
    // A single point draws nothing even with width 30.
    QImage dot = paintOver({InkStroke{{{100, 100}}, 30, QStringLiteral("#000000"), false}});
    EXPECT_EQ(dot.pixelColor(100, 100), QColor(Qt::white));

    InkLayerView layer(letter);
    layer.setDrawing(InkDrawing{{InkStroke{{{1, 1}, {2, 2}}, 1, "#000000", false}}}.toJson());
    EXPECT_EQ(layer.strokes().size(), 1);
    // A JSON object with no strokes empties the layer, as does no drawing at all.
    layer.setDrawing(QByteArray("{}"));
    EXPECT_TRUE(layer.strokes().isEmpty());
    layer.setDrawing(std::nullopt);
    EXPECT_TRUE(layer.strokes().isEmpty());
}

TEST(PageInkOverlayView, CoversThePageAndLetsTheMouseThrough) {
    // A 400 by 500 point page turned once shows 500 by 400. At zoom 1.5 that is 750 by 600 pixels.
    PageInkOverlayView overlay(3, {{QRectF(50, 100, 400, 500), 1}});
    overlay.setZoom(1.5);
    EXPECT_EQ(overlay.size(), QSize(750, 600)); // turned: 500 x 400 points at 1.5
    EXPECT_EQ(overlay.highlightView()->geometry(), overlay.rect());
    EXPECT_EQ(overlay.inkView()->geometry(), overlay.rect());
    // The overlay and both of its layers let mouse events through to the page beneath.
    for (QWidget* widget : {static_cast<QWidget*>(&overlay), static_cast<QWidget*>(overlay.highlightView()),
                            static_cast<QWidget*>(overlay.inkView())})
        EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay.pageIndex(), 3);
}

} // namespace
