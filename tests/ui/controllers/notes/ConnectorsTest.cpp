#include "notes/CardPointChannel.h"
#include "notes/ConnectorGeometry.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QUuid kDoc = QUuid::createUuid();

WorkspaceObject cardWith(int anchors, QStringList labels = {}) {
    WorkspaceObject card{
        .id = QUuid::createUuid(), .kind = WorkspaceObjectKind::comment, .coordSpace = CoordSpace::canvas};
    for (int i = 0; i < anchors; ++i) {
        WorkspaceAnchor anchor{.documentId = kDoc, .pageIndex = i};
        if (i < labels.size())
            anchor.label = labels[i];
        card.anchors.append(anchor);
    }
    return card;
}

// Names the label instead of a colour, so that a test reads which label each curve was given.
QColor labelColor(const std::optional<QString>& label) {
    if (label == QStringLiteral("Relied on"))
        return Qt::green;
    if (label == QStringLiteral("Overruled by"))
        return Qt::red;
    return Qt::magenta;
}

QList<Connector> draw(const QList<WorkspaceObject>& cards, const AnchorPositions& sources,
                      const QHash<QUuid, QPointF>& points, double originX = 600, double height = 800) {
    return ConnectorGeometry::connectors(cards, sources, points, originX, height, labelColor);
}

TEST(ConnectorGeometry, CurveLeavesThePassageAndReachesTheCardHorizontally) {
    const WorkspaceObject card = cardWith(1);
    const QList<Connector> drawn =
        draw({card}, {{ConnectorGeometry::sourceKey(card.id, 0), {300, 200}}}, {{card.id, {640, 420}}});
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0].source, QPointF(300, 200));
    EXPECT_EQ(drawn[0].card, QPointF(640, 420));
    EXPECT_EQ(drawn[0].control1, QPointF(470, 200));
    EXPECT_EQ(drawn[0].control2, QPointF(470, 420));
    EXPECT_EQ(drawn[0].color, QColor(Qt::magenta));
}

TEST(ConnectorGeometry, DrawsOnlyKnownCardsAndVisiblePassages) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        QPointF source;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", {599.5, 1}, true},
        {"at the panel edge", {600, 300}, false},
        {"beyond the panel", {700, 300}, false},
        {"at the top", {100, 0}, false},
        {"above", {100, -5}, false},
        {"at the bottom", {100, 800}, false},
        {"NaN x", {nan, 300}, false},
        {"NaN y", {100, nan}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceObject card = cardWith(1);
        // The card point may lie outside the canvas: a card scrolled away still gets its curve.
        EXPECT_EQ(
            draw({card}, {{ConnectorGeometry::sourceKey(card.id, 0), c.source}}, {{card.id, {640, -90}}})
                .size(),
            c.drawn ? 1 : 0);
    }

    const WorkspaceObject two =
        cardWith(3, {QStringLiteral("Relied on"), QString(), QStringLiteral("Overruled by")});
    const WorkspaceObject unpublished = cardWith(1);
    const AnchorPositions sources{{ConnectorGeometry::sourceKey(two.id, 0), {100, 100}},
                                  {ConnectorGeometry::sourceKey(two.id, 2), {120, 300}},
                                  {ConnectorGeometry::sourceKey(unpublished.id, 0), {100, 500}}};
    const QList<Connector> drawn = draw({two, unpublished}, sources, {{two.id, {640, 200}}});
    // Anchor 1 has no position; the card without a point gets nothing.
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn[0].anchorIndex, 0);
    EXPECT_EQ(drawn[0].color, QColor(Qt::green));
    EXPECT_EQ(drawn[1].anchorIndex, 2);
    EXPECT_EQ(drawn[1].color, QColor(Qt::red));
    EXPECT_EQ(drawn[0].card, drawn[1].card);

    EXPECT_TRUE(draw({two}, sources, {}).isEmpty());
    EXPECT_TRUE(draw({two}, {}, {{two.id, {640, 200}}}).isEmpty());
}

TEST(CardPointChannel, LaterPublisherWinsAndWithdrawnCardsDropOut) {
    CardPointChannel channel;
    QSignalSpy changed(&channel, &CardPointChannel::pointsChanged);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    channel.publish(1, a, {10, 20});
    channel.publish(2, b, {10, 80});
    channel.publish(3, a, {10, 140}); // a second view of card a, published later
    EXPECT_EQ(channel.points(), (QHash<QUuid, QPointF>{{a, {10, 140}}, {b, {10, 80}}}));
    // The earlier publisher moving does not take the point back.
    channel.publish(1, a, {10, 30});
    EXPECT_EQ(channel.points().value(a), QPointF(10, 140));
    // The later one going leaves the earlier one's point; the last one going leaves none.
    channel.withdraw(3);
    EXPECT_EQ(channel.points().value(a), QPointF(10, 30));
    channel.withdraw(1);
    EXPECT_FALSE(channel.points().contains(a));
    // Republishing the same point changes nothing.
    const qsizetype before = changed.size();
    channel.publish(2, b, {10, 80});
    EXPECT_EQ(changed.size(), before);

    {
        CardPointChannel::Batch batch(channel);
        channel.publish(4, a, {0, 0});
        channel.publish(2, b, {0, 1});
        channel.withdraw(99);
        EXPECT_EQ(changed.size(), before);
    }
    EXPECT_EQ(changed.size(), before + 1);
    // A publisher that changes its card leaves its old card.
    channel.publish(4, QUuid::createUuid(), {5, 5});
    EXPECT_FALSE(channel.points().contains(a));
}

} // namespace
