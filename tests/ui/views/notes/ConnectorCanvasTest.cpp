/*
 * Checks that a connector canvas repaints exactly the area of each of its curves. `Scene` puts a
 * canvas over a 900×700 row and adds cards, each with one page-0 anchor, a source point keyed by
 * card and anchor index, and a card point. `apply` hands them all to `setInputs` again. One test
 * renders single curves in five layouts and counts painted pixels that fall outside
 * `ConnectorCanvas::area`. The other logs paint regions through an event filter while one curve
 * moves, then checks the repainted region, the number of curves drawn, and that identical inputs
 * repaint nothing.
 */
#include "notes/ConnectorCanvas.h"

#include "AsyncTest.h"
#include "Screenshots.h"
#include "notes/ConnectorGeometry.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

WorkspaceObject cardWithAPassage() {
    const QUuid document = QUuid::createUuid();
    return WorkspaceObject{.id = QUuid::createUuid(),
                           .kind = WorkspaceObjectKind::comment,
                           .coordSpace = CoordSpace::canvas,
                           .anchors = {WorkspaceAnchor{.documentId = document, .pageIndex = 0}}};
}

// Records the region of every paint of the canvas.
class PaintLog : public QObject {
public:
    QList<QRegion> regions;
    // Regions are collected in delivery order; the test takes their union.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        // Returning false lets the canvas still receive and handle every paint.
        return false;
    }
};

// A canvas over a row, with one curve per card from its passage to its point.
struct Scene {
    QWidget row;
    ConnectorCanvas* canvas = new ConnectorCanvas(&row);
    QList<WorkspaceObject> cards;
    AnchorPositions sources;
    QHash<QUuid, QPointF> points;

    Scene() {
        row.resize(900, 700);
        canvas->setGeometry(row.rect());
    }
    QUuid add(QPointF source, QPointF point) {
        cards.append(cardWithAPassage());
        // The source is keyed by the card id and anchor index 0, the single anchor that
        // `cardWithAPassage` gives.
        sources.insert(ConnectorGeometry::sourceKey(cards.last().id, 0), source);
        points.insert(cards.last().id, point);
        return cards.last().id;
    }
    void apply() { canvas->setInputs(cards, sources, points, 800); }
    // Returns an empty region when no connector belongs to the card, so intersection checks
    // against it come out false.
    QRegion areaOf(const QUuid& card) const {
        for (const Connector& connector : canvas->connectors())
            if (connector.cardId == card)
                return ConnectorCanvas::area(connector);
        return {};
    }
};

TEST(ConnectorCanvas, ACurvesAreaHoldsEveryPixelItPaints) {
    const struct {
        const char* name;
        QPointF source, card;
    } cases[] = {
        {"level", {100, 300}, {760, 300}},
        {"down a long way", {40, 20}, {780, 680}},
        {"up a little", {300, 400}, {760, 390}},
        {"short and steep", {700, 100}, {760, 600}},
        {"card left of the passage", {600, 200}, {120, 500}},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.add(c.source, c.card);
        scene.apply();
        ASSERT_EQ(scene.canvas->connectors().size(), 1) << c.name;
        const QRegion area = ConnectorCanvas::area(scene.canvas->connectors().first());
        QImage image(scene.canvas->size(), QImage::Format_ARGB32_Premultiplied);
        // A transparent start means any pixel with alpha above 0 was painted by the canvas.
        image.fill(Qt::transparent);
        // An empty region renders the whole widget, and empty render flags leave out the window
        // background, so only the curve's pixels land in the image.
        scene.canvas->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && !area.contains(QPoint(x, y)))
                    ++outside;
        EXPECT_EQ(outside, 0) << c.name;
    }
}

TEST(ConnectorCanvas, AMovedCurveRepaintsWhereItWasAndIsAndDrawsOnlyTheCurvesThere) {
    Scene scene;
    const QUuid moving = scene.add({300, 100}, {700, 100});
    // Two curves inside the box round the moved curve but away from the curve itself.
    const QUuid belowLeft = scene.add({310, 560}, {380, 560});
    const QUuid aboveRight = scene.add({620, 160}, {690, 160});
    const QUuid farAway = scene.add({40, 650}, {120, 650});
    scene.apply();
    PaintLog log;
    scene.canvas->installEventFilter(&log);
    scene.row.show();
    // Waits for the first paint after showing, then clears the log so that only repaints caused by
    // the move remain.
    ASSERT_TRUE(waitUntil([&] { return !log.regions.isEmpty(); }));
    log.regions.clear();

    const QRegion before = scene.areaOf(moving);
    scene.points[moving] = QPointF(700, 600);
    scene.apply();
    const QRegion after = scene.areaOf(moving);
    for (const QUuid& bystander : {belowLeft, aboveRight, farAway})
        ASSERT_FALSE((before + after).intersects(scene.areaOf(bystander))) << "the scene as meant";
    ASSERT_TRUE(waitUntil([&] { return !log.regions.isEmpty(); }));
    QRegion painted;
    for (const QRegion& region : log.regions)
        painted += region;
    // Subtracting the union of the old and new areas from everything painted must leave nothing.
    EXPECT_TRUE((painted - (before + after)).isEmpty()) << "only where the curve was and is";
    EXPECT_EQ(scene.canvas->lastPaintedCount(), 1) << "the curves beside it are not drawn again";
    saveScreenshot(scene.row, QStringLiteral("connector-curves"));

    // The same inputs again: nothing to repaint.
    log.regions.clear();
    // Unchanged cards, sources and points are passed again; then pending events are processed so
    // any repaint would have been logged.
    scene.apply();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.regions.isEmpty());
}

} // namespace
