/*
 * Tests SketchCanvas and SketchPreview. After each step, SketchCanvas hands on the whole drawing
 * as ink JSON through drawingSaved, and SketchPreview renders a drawing to an image. Synthetic
 * mouse and tablet events drive the canvases, and InkDrawing::fromJson decodes what they hand on.
 * The tests check strokes, erasing, undo and redo, the undo-signal counter, and the splitting of
 * lines longer than one stroke may hold. A costly drawing painted from an off-thread image must
 * match direct painting within a small tolerance. twoStrokes is the shared starting drawing: two
 * black lines from x 10 to 60, at y 10 and y 80.
 */
#include "comments/SketchCanvas.h"

#include "AsyncTest.h"
#include "Screenshots.h"
#include "comments/SketchPreview.h"
#include "notes/DrawingPreview.h"
#include "pdf/InkDrawing.h"
#include "pdf/InkLayerView.h"
#include "pdf/InkPainter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Four even moves. From (30,5) to (30,85) they land at y 25, 45, 65 and 85, crossing both starting
// lines at x 30.
void drawStroke(QWidget& canvas, QPoint from, QPoint to) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&canvas, from + (to - from) * step / 4);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
}

int strokesIn(const QByteArray& json) {
    // Assumes the JSON decodes; the optional is dereferenced unchecked.
    return int(InkDrawing::fromJson(json)->strokes.size());
}

QByteArray twoStrokes() {
    return InkDrawing{{InkStroke{{{10, 10}, {60, 10}}, 3, QStringLiteral("#000000"), false},
                       InkStroke{{{10, 80}, {60, 80}}, 3, QStringLiteral("#000000"), false}}}
        .toJson();
}

TEST(SketchCanvas, EveryStrokeAndEraseHandsOnTheWholeDrawing) {
    SketchCanvas canvas(twoStrokes());
    canvas.resize(300, 200);
    canvas.show();
    QSignalSpy saved(&canvas, &SketchCanvas::drawingSaved);

    drawStroke(canvas, {20, 150}, {200, 160});
    ASSERT_EQ(saved.count(), 1);
    // The two starting strokes plus the new one make three.
    EXPECT_EQ(strokesIn(saved.last().first().toByteArray()), 3);

    canvas.setTool(SketchCanvas::Tool::Highlighter);
    drawStroke(canvas, {20, 120}, {200, 120});
    const auto highlighted = InkDrawing::fromJson(saved.last().first().toByteArray());
    ASSERT_EQ(highlighted->strokes.size(), 4);
    EXPECT_TRUE(highlighted->strokes.last().drawsAsHighlighter());

    // The eraser takes every stroke it passes over, in one step.
    canvas.setTool(SketchCanvas::Tool::Eraser);
    // The line at x 30 runs from y 5 to y 85 and crosses both starting strokes, which span x 10 to
    // 60, so four strokes become two.
    drawStroke(canvas, {30, 5}, {30, 85});
    ASSERT_EQ(saved.count(), 3);
    EXPECT_EQ(strokesIn(saved.last().first().toByteArray()), 2);
    // An erase that touches nothing is no step.
    drawStroke(canvas, {280, 5}, {280, 20});
    EXPECT_EQ(saved.count(), 3);

    // Undo puts back both erased strokes together, since the erase was one step; redo takes them
    // again.
    canvas.undo();
    EXPECT_EQ(canvas.strokes().size(), 4);
    canvas.redo();
    EXPECT_EQ(canvas.strokes().size(), 2);
    QCoreApplication::processEvents();
    // Undo and redo each hand on the drawing on the next event-loop turn: three saves plus two
    // make five.
    EXPECT_EQ(saved.count(), 5);
}

void tablet(QWidget& canvas, const QPointingDevice& device, QEvent::Type type, QPointF at) {
    // The left button is held through press and move and released on TabletRelease; pressure is
    // 0.6.
    const Qt::MouseButtons held =
        type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QTabletEvent event(type, &device, at, canvas.mapToGlobal(at), 0.6, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, held);
    QCoreApplication::sendEvent(&canvas, &event);
}

TEST(SketchCanvas, ATabletPenDrawsAndItsEraserEndErases) {
    // Two devices with distinct ids, differing in pointer type: Pen draws and Eraser erases.
    const QPointingDevice pen(QStringLiteral("pen"), 9001, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 2);
    const QPointingDevice eraser(QStringLiteral("eraser"), 9002, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Eraser, QInputDevice::Capability::Position, 1,
                                 2);
    SketchCanvas canvas(twoStrokes());
    canvas.resize(300, 200);
    canvas.show();
    QSignalSpy saved(&canvas, &SketchCanvas::drawingSaved);

    tablet(canvas, pen, QEvent::TabletPress, {20, 150});
    tablet(canvas, pen, QEvent::TabletMove, {120, 160});
    tablet(canvas, pen, QEvent::TabletRelease, {200, 160});
    ASSERT_EQ(saved.count(), 1);
    // Two starting strokes plus the pen's.
    EXPECT_EQ(canvas.strokes().size(), 3);
    EXPECT_EQ(canvas.strokes().last().points.size(), 2); // the release adds no point of its own

    // The eraser end erases whatever tool is chosen.
    tablet(canvas, eraser, QEvent::TabletPress, {30, 5});
    tablet(canvas, eraser, QEvent::TabletMove, {30, 85});
    tablet(canvas, eraser, QEvent::TabletRelease, {30, 85});
    ASSERT_EQ(saved.count(), 2);
    // The eraser's path at x 30 crossed both starting strokes, leaving only the pen stroke.
    EXPECT_EQ(canvas.strokes().size(), 1);
    // The eraser end leaves the chosen tool unchanged.
    EXPECT_EQ(canvas.tool(), SketchCanvas::Tool::Pen);
}

TEST(SketchCanvas, UndecodableStartingBytesGiveAnEmptyCanvas) {
    SketchCanvas canvas(QByteArrayLiteral("not a drawing"));
    EXPECT_TRUE(canvas.strokes().isEmpty());
}

TEST(SketchCanvas, TheUndoSignal) {
    struct Step {
        // The value given to setUndoSignal, and whether that call should undo a step.
        qint64 signal;
        bool undoes;
    };
    struct Case {
        const char* name;
        qint64 madeAt; // the signal's value when the canvas is made
        int strokes;   // drawn before the steps
        QList<Step> steps;
    } cases[] = {
        {"a first value of 0 does nothing", 0, 2, {{0, false}}},
        {"each raise undoes one step; the same value again none",
         0,
         3,
         {{1, true}, {2, true}, {2, false}, {3, true}}},
        {"a raise with nothing to undo is remembered", 0, 0, {{1, false}, {1, false}}},
        {"0 or below after a higher value does nothing", 0, 2, {{1, true}, {0, false}, {-4, false}}},
        // A canvas made again (Draw, Type, Draw) never undoes by itself.
        {"made while the signal is 3", 3, 2, {{3, false}, {4, true}}},
    };
    for (const Case& c : cases) {
        // No starting drawing; the undo signal starts at the case's madeAt.
        SketchCanvas canvas(std::nullopt, c.madeAt);
        canvas.resize(300, 200);
        canvas.show();
        for (int i = 0; i < c.strokes; ++i)
            drawStroke(canvas, {20, 20 + 40 * i}, {200, 20 + 40 * i});
        QSignalSpy saved(&canvas, &SketchCanvas::drawingSaved);
        qsizetype strokes = canvas.strokes().size();
        for (const Step& step : c.steps) {
            canvas.setUndoSignal(step.signal);
            // The value is remembered whether or not it undid anything, which is why repeating it
            // undoes nothing.
            EXPECT_EQ(canvas.lastUndoSignal(), step.signal) << c.name;
            // The drawing after an undo is handed on later, on the next turn of the event loop.
            EXPECT_EQ(saved.count(), 0) << c.name;
            QCoreApplication::processEvents();
            if (step.undoes) {
                // One stroke fewer is expected, and the single save must hold exactly that many.
                --strokes;
                ASSERT_EQ(saved.count(), 1) << c.name;
                EXPECT_EQ(strokesIn(saved.takeFirst().first().toByteArray()), strokes) << c.name;
            } else {
                EXPECT_EQ(saved.count(), 0) << c.name;
            }
            EXPECT_EQ(canvas.strokes().size(), strokes) << c.name;
        }
    }
}

// A line drawn with more points than one stroke may hold goes on as new strokes from where the
// full one ends, so that the drawing handed on decodes again (a stroke over the limit would make
// the whole drawing unreadable); the line is still one step to undo.
TEST(SketchCanvas, ALineLongerThanAStrokeMayHoldGoesOnAsANewStroke) {
    SketchCanvas canvas(std::nullopt);
    canvas.resize(300, 200);
    QSignalSpy saved(&canvas, &SketchCanvas::drawingSaved);
    // Moves report no changed button but keep the left button held; press and release report the
    // left button.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    // Ten points beyond the limit force one split.
    const qsizetype moves = InkDrawing::maxPointsPerStroke + 10;
    const auto pointAt = [](qsizetype i) {
        // x runs 10 to 289 and wraps every 280 points while y rises 0.4, so no point repeats the
        // one before it.
        return QPointF(10 + double(i % 280), 10 + double(i / 280) * 0.4);
    };
    send(QEvent::MouseButtonPress, pointAt(0), Qt::LeftButton);
    for (qsizetype i = 1; i <= moves; ++i)
        send(QEvent::MouseMove, pointAt(i), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, pointAt(moves), Qt::NoButton);

    ASSERT_EQ(saved.count(), 1);
    const auto drawing = InkDrawing::fromJson(saved.last().first().toByteArray());
    ASSERT_TRUE(drawing.has_value());
    ASSERT_EQ(drawing->strokes.size(), 2);
    EXPECT_EQ(drawing->strokes[0].points.size(), InkDrawing::maxPointsPerStroke);
    EXPECT_EQ(drawing->strokes[1].points.first(), drawing->strokes[0].points.last());
    EXPECT_EQ(drawing->strokes[1].points.last(), pointAt(moves));
    // The line has moves + 1 points. With limit N, the first stroke holds points 0 to N-1 and the
    // second repeats N-1 and runs to N+10, 12 points, so N + 12 = moves + 2.
    EXPECT_EQ(drawing->strokes[0].points.size() + drawing->strokes[1].points.size(), moves + 2);
    canvas.undo();
    // Both parts of the split line go in one undo.
    EXPECT_TRUE(canvas.strokes().isEmpty());
}

// A drawing too costly to paint at each frame is painted into an image off the GUI thread, on the
// canvas and on a card's preview, and looks as when painted directly.
TEST(SketchCanvas, ACostlyDrawingIsShownFromAnImageAsPaintedDirectly) {
    InkStroke wave{{}, 3, QStringLiteral("#1C1C1E"), false};
    // directMaxPoints + 1 points, one more than the layer paints directly, so it must paint from
    // an image. The line makes four sine waves of height 60 around y 100.
    for (int i = 0; i <= InkLayerView::directMaxPoints; ++i)
        wave.points.append(QPointF(20 + 260.0 * i / InkLayerView::directMaxPoints,
                                   100 + 60 * std::sin(i * 6.2832 * 4 / InkLayerView::directMaxPoints)));
    const InkStroke highlighter{{{40, 40}, {260, 160}}, 16, QStringLiteral("#FFD60A"), true};
    const QByteArray costly = InkDrawing{{wave, highlighter}}.toJson();

    // What the canvas shows from its image against the same strokes painted directly on white.
    SketchCanvas canvas(costly);
    // A white background, so the grab can be compared with an image filled white.
    canvas.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    canvas.setPalette(white);
    canvas.resize(300, 200);
    auto* layer = canvas.findChild<InkLayerView*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->paintsFromImage());
    QSignalSpy canvasImage(layer, &InkLayerView::imageShown);
    // The first grab only starts the off-thread render; imageShown tells when the image is ready,
    // and the second grab shows it.
    canvas.grab(); // a paint asks for the image
    ASSERT_TRUE(waitUntil([&] { return canvasImage.count() >= 1; }));
    const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage direct(shown.size(), QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        // Identity transform and ratio 1: the canvas must show the strokes at their own
        // coordinates for the comparison to pass.
        InkPainter::paint(painter, {wave, highlighter}, QTransform(), 1);
    }
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y), q = direct.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    // No channel of any pixel may differ by more than 3.
    EXPECT_LE(largest, 3);

    // The card's preview places it as the rendered preview did: fitted, centred, widths scaled.
    QWidget card;
    card.setAutoFillBackground(true);
    card.setPalette(white);
    card.resize(240, 240);
    DrawingPreview* preview = DrawingPreview::make(costly, 150, &card);
    ASSERT_NE(preview, nullptr);
    preview->setGeometry(0, 0, 240, 150);
    auto* previewLayer = preview->findChild<InkLayerView*>();
    ASSERT_NE(previewLayer, nullptr);
    QSignalSpy previewImage(previewLayer, &InkLayerView::imageShown);
    card.grab();
    ASSERT_TRUE(waitUntil([&] { return previewImage.count() >= 1; }));
    const QImage onCard = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage rendered(card.size(), QImage::Format_RGB32);
    rendered.fill(Qt::white);
    {
        QPainter painter(&rendered);
        // The preview's placement of the drawing inside the card; the reference is rendered at
        // that size and placed there too.
        const QRect target = preview->drawingRect();
        painter.drawImage(target.topLeft(), SketchPreview::render(costly, target.size(), 1));
    }
    QImage sideBySide(onCard.width() * 2, onCard.height(), QImage::Format_RGB32);
    {
        QPainter painter(&sideBySide);
        painter.drawImage(0, 0, onCard);
        painter.drawImage(onCard.width(), 0, rendered);
    }
    // The card and the reference are saved side by side for inspection.
    sideBySide.save(screenshotPath(QStringLiteral("sketch-preview-from-image.png")));
    int differing = 0;
    for (int y = 0; y < onCard.height(); ++y)
        for (int x = 0; x < onCard.width(); ++x) {
            const QRgb p = onCard.pixel(x, y), q = rendered.pixel(x, y);
            // A pixel counts as differing when any channel is off by more than 24.
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) > 24)
                ++differing;
        }
    // Edges may fall a pixel apart (the old picture was cut to whole pixels); nothing more.
    EXPECT_LT(differing, onCard.width() * onCard.height() / 100);
}

TEST(SketchPreview, RendersAtTheDisplayedSizeTimesThePixelRatioWithinTheCap) {
    struct Case {
        const char* name;
        QSizeF displayed;
        qreal ratio;
        qint64 cap;
        QSize pixels;
    } cases[] = {
        {"ratio 1", {200, 100}, 1, SketchPreview::maxPixels, {200, 100}},
        {"ratio 2", {200, 100}, 2, SketchPreview::maxPixels, {400, 200}},
        {"capped evenly", {200, 100}, 2, 20000, {200, 100}},
    };
    for (const Case& c : cases) {
        const QImage image = SketchPreview::render(twoStrokes(), c.displayed, c.ratio, c.cap);
        EXPECT_EQ(image.size(), c.pixels) << c.name;
        EXPECT_LE(qint64(image.width()) * image.height(), c.cap) << c.name;
        // The image's pixel ratio is set so its size in device-independent units is the pixel size
        // divided by that ratio.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(image.size()) / image.devicePixelRatio()) << c.name;
    }
    // Undecodable bytes and an empty drawing both render to a null image.
    EXPECT_TRUE(SketchPreview::render(QByteArrayLiteral("garbage"), {200, 100}, 2).isNull());
    EXPECT_TRUE(SketchPreview::render(InkDrawing{}.toJson(), {200, 100}, 2).isNull());
}

} // namespace
