#include "pdfengine/PageGeometry.h"

#include <gtest/gtest.h>

namespace {

struct GeometryCase {
    const char* name;
    PdfPageBox box;
    QPointF pagePoint;
    QPointF displayPoint; // where the page point shows, in display points
    QSizeF displaySize;
};

class PageGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PageGeometryTest, MapsAndRoundTrips) {
    const GeometryCase& c = GetParam();
    PageGeometry geometry{c.box};
    EXPECT_EQ(geometry.displaySize(), c.displaySize);
    QPointF shown = geometry.toDisplay(c.pagePoint);
    EXPECT_NEAR(shown.x(), c.displayPoint.x(), 1e-9);
    EXPECT_NEAR(shown.y(), c.displayPoint.y(), 1e-9);
    QPointF back = geometry.toPage(shown);
    EXPECT_NEAR(back.x(), c.pagePoint.x(), 1e-9);
    EXPECT_NEAR(back.y(), c.pagePoint.y(), 1e-9);

    // A rectangle comes back as the same rectangle, whatever the turn.
    QRectF rect(72, 700, 200, 12);
    QRectF again = geometry.toPage(geometry.toDisplay(rect));
    EXPECT_NEAR(again.x(), rect.x(), 1e-9);
    EXPECT_NEAR(again.y(), rect.y(), 1e-9);
    EXPECT_NEAR(again.width(), rect.width(), 1e-9);
    EXPECT_NEAR(again.height(), rect.height(), 1e-9);
}

// Page (72, 700) on a 612 x 792 page is 72 from the left and 92 from the top when upright.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageGeometryTest,
    ::testing::Values(
        GeometryCase{"upright", {QRectF(0, 0, 612, 792), 0}, {72, 700}, {72, 92}, {612, 792}},
        GeometryCase{"turned90", {QRectF(0, 0, 612, 792), 1}, {72, 700}, {700, 72}, {792, 612}},
        GeometryCase{"turned180", {QRectF(0, 0, 612, 792), 2}, {72, 700}, {540, 700}, {612, 792}},
        GeometryCase{"turned270", {QRectF(0, 0, 612, 792), 3}, {72, 700}, {92, 540}, {792, 612}},
        // Crop box from (50, 100), 400 x 500: the point is 22 from its left and 100 from its top.
        GeometryCase{"offsetCrop", {QRectF(50, 100, 400, 500), 0}, {72, 500}, {22, 100}, {400, 500}},
        GeometryCase{"offsetCropTurned90", {QRectF(50, 100, 400, 500), 1}, {72, 500}, {400, 22}, {500, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageGeometry, QuadOnALetterPageShowsWhereTheOverlayDrawsIt) {
    PageGeometry geometry{{QRectF(0, 0, 612, 792), 0}};
    EXPECT_EQ(geometry.toDisplay(QRectF(72, 700, 200, 12)), QRectF(72, 80, 200, 12));
}

} // namespace
