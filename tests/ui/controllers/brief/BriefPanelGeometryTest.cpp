#include "brief/BriefPanelGeometry.h"

#include "brief/BriefPanelDrag.h"
#include "core/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct LayoutCase {
    const char* name;
    QSizeF area, size;
    QPointF offset;
    QSizeF editor;
    QPointF shownOffset;
    QRectF panel;
};

class BriefPanelLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(BriefPanelLayoutTest, LimitsWhatIsShownOnly) {
    const auto& c = GetParam();
    const auto l = BriefPanelGeometry::layout(c.area, c.size, c.offset);
    EXPECT_EQ(l.editor, c.editor);
    EXPECT_EQ(l.shownOffset, c.shownOffset);
    EXPECT_EQ(l.panel, c.panel);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, BriefPanelLayoutTest,
    testing::Values(
        // Nothing stored, in a large area: 760 × 720 plus the grab bar, centred.
        LayoutCase{"DefaultsInALargeArea",
                   {1600, 1000},
                   {760, 720},
                   {0, 0},
                   {760, 720},
                   {0, 0},
                   {420, 131, 760, 738}},
        // 1000 × 700: editor 760 × 642, panel 760 × 660; limits 112 and 12.
        LayoutCase{
            "DefaultsIn1000By700", {1000, 700}, {760, 720}, {0, 0}, {760, 642}, {0, 0}, {120, 20, 760, 660}},
        LayoutCase{"OffsetBeyondTheRightEdge",
                   {1000, 700},
                   {760, 720},
                   {5000, -300},
                   {760, 642},
                   {112, -12},
                   {232, 8, 760, 660}},
        LayoutCase{"OffsetBeyondTheLeftEdge",
                   {1000, 700},
                   {760, 720},
                   {-113, 0},
                   {760, 642},
                   {-112, 0},
                   {8, 20, 760, 660}},
        LayoutCase{"StoredWidthLargerThanTheArea",
                   {800, 900},
                   {900, 400},
                   {0, 0},
                   {760, 400},
                   {0, 0},
                   {20, 241, 760, 418}},
        LayoutCase{"AreaSmallerThanThePanelLimits",
                   {300, 200},
                   {760, 720},
                   {40, 40},
                   {260, 142},
                   {12, 12},
                   {32, 32, 260, 160}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct ResizeCase {
    const char* name;
    QSizeF start;
    QPointF translation;
    qreal maxWidth, maxHeight;
    QSizeF expected;
};

class BriefPanelResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(BriefPanelResizeTest, TwiceTheTranslationWithinTheBounds) {
    const auto& c = GetParam();
    EXPECT_EQ(BriefPanelGeometry::resized(c.start, c.translation, c.maxWidth, c.maxHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, BriefPanelResizeTest,
    testing::Values(ResizeCase{"Grows", {760, 720}, {20, 10}, 1560, 942, {800, 740}},
                    ResizeCase{"StopsAtTheMinimum", {760, 720}, {-400, -400}, 1560, 942, {420, 320}},
                    ResizeCase{"StopsAtTheArea", {760, 720}, {900, 900}, 960, 642, {960, 642}},
                    ResizeCase{"AreaBelowTheMinimumWins", {760, 720}, {-400, -400}, 300, 200, {300, 200}},
                    ResizeCase{"FromAStoredSizeLargerThanShown", {900, 720}, {-30, 0}, 760, 642, {760, 642}},
                    ResizeCase{
                        "SmallInwardDragOfALargeStoredSize", {900, 600}, {-80, 0}, 760, 642, {740, 600}}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

class BriefPanelDragTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);

    QVariant stored(const char* key) const { return settings->value(QLatin1String(key)); }
};

TEST_F(BriefPanelDragTest, AMoveWritesTheSettingsOnceAtItsEndUnlimited) {
    BriefPanelDrag drag(settings);
    EXPECT_EQ(drag.requestedOffset(), QPointF(0, 0));
    EXPECT_EQ(drag.currentSize(), QSizeF(760, 720));

    drag.moveChanged({100, 5});
    drag.moveChanged({3000, 10});
    EXPECT_EQ(drag.requestedOffset(), QPointF(3000, 10));
    EXPECT_FALSE(stored(BriefPanelDrag::kOffsetXKey).isValid()) << "nothing is written during the drag";
    // Shown at the edge of a 1000 × 700 area, stored as dragged.
    EXPECT_EQ(BriefPanelGeometry::layout({1000, 700}, drag.currentSize(), drag.requestedOffset()).shownOffset,
              QPointF(112, 10));
    drag.moveEnded();
    EXPECT_EQ(stored(BriefPanelDrag::kOffsetXKey).toDouble(), 3000);
    EXPECT_EQ(stored(BriefPanelDrag::kOffsetYKey).toDouble(), 10);

    // The next move starts from the stored offset, so dragging back shows no change until the
    // requested offset is within the limit again.
    drag.moveChanged({-2800, 0});
    EXPECT_EQ(
        BriefPanelGeometry::layout({1000, 700}, drag.currentSize(), drag.requestedOffset()).shownOffset.x(),
        112);
    drag.moveChanged({-2950, 0});
    EXPECT_EQ(
        BriefPanelGeometry::layout({1000, 700}, drag.currentSize(), drag.requestedOffset()).shownOffset.x(),
        50);
    drag.moveEnded();
    EXPECT_EQ(BriefPanelDrag(settings).storedOffset(), QPointF(50, 10)) << "kept for the next window";
}

TEST_F(BriefPanelDragTest, AResizeStartsFromTheStoredSizeAndWritesOnceAtItsEnd) {
    settings->setValue(u"briefWidth"_s, 900);
    BriefPanelDrag drag(settings);
    int changes = 0;
    QObject::connect(&drag, &BriefPanelDrag::changed, [&] { ++changes; });

    drag.resizeChanged({-20, 0}, 760, 642);
    EXPECT_EQ(drag.currentSize(), QSizeF(760, 642)) << "still beyond what the area allows";
    drag.resizeChanged({-80, -100}, 760, 642);
    EXPECT_EQ(drag.currentSize(), QSizeF(740, 520));
    EXPECT_EQ(stored(BriefPanelDrag::kWidthKey).toInt(), 900);
    drag.resizeEnded();
    EXPECT_EQ(stored(BriefPanelDrag::kWidthKey).toDouble(), 740);
    EXPECT_EQ(stored(BriefPanelDrag::kHeightKey).toDouble(), 520);
    EXPECT_EQ(changes, 3);

    // A press and release without a drag writes nothing.
    settings->remove(u"briefWidth"_s);
    drag.resizeEnded();
    drag.moveEnded();
    EXPECT_FALSE(stored(BriefPanelDrag::kWidthKey).isValid());
    EXPECT_FALSE(stored(BriefPanelDrag::kOffsetXKey).isValid());
}

TEST_F(BriefPanelDragTest, StoredValuesThatAreNotFiniteReadAsTheDefaults) {
    settings->setValue(u"briefWidth"_s, u"nan"_s);
    settings->setValue(u"briefHeight"_s, u"wide"_s);
    settings->setValue(u"briefOffsetX"_s, u"inf"_s);
    settings->setValue(u"briefOffsetY"_s, -40.5);
    const BriefPanelDrag drag(settings);
    EXPECT_EQ(drag.storedSize(), QSizeF(760, 720));
    EXPECT_EQ(drag.storedOffset(), QPointF(0, -40.5));
}

} // namespace
