/*
 * Tests InkDrawing's JSON reading and writing. fromJson gives a whole drawing or nothing: wrong
 * types, missing fields, overflowing numbers and content beyond the point, stroke or byte bounds
 * fail the whole decode. Widths and coordinates that are only too large are clamped and kept
 * instead. toJson writes a single-line shape that reads back to the same bytes. Table cases check
 * only success and the stroke count, and the other tests check fields one by one.
 */
#include "pdf/InkDrawing.h"

#include "HostileFixtures.h"
#include "SourceTree.h" // the build hands this file the root

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    const char* json;
    // Holds no value when fromJson must fail, and otherwise the number of strokes it must yield.
    std::optional<int> strokes; // nothing: decoding fails
};

class InkDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(InkDecodeTest, DecodesAsAWholeOrNotAtAll) {
    const DecodeCase& c = GetParam();
    auto drawing = InkDrawing::fromJson(QByteArray(c.json));
    // Success or failure is asserted first, so a wrong outcome stops the case before the drawing
    // is dereferenced.
    ASSERT_EQ(drawing.has_value(), c.strokes.has_value()) << c.name;
    if (drawing) {
        EXPECT_EQ(drawing->strokes.size(), *c.strokes) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InkDecodeTest,
    ::testing::Values(
        DecodeCase{"no strokes", R"({"strokes":[]})", 0}, DecodeCase{"empty object", "{}", std::nullopt},
        DecodeCase{"not json", "strokes", std::nullopt}, DecodeCase{"top-level array", "[]", std::nullopt},
        DecodeCase{
            "unknown keys ignored",
            R"({"v":2,"strokes":[{"points":[[1,2],[3,4]],"width":3,"colorHex":"#0A84FF","tool":"pen"}]})", 1},
        DecodeCase{"null highlighter",
                   R"({"strokes":[{"points":[],"width":1,"colorHex":"#FFF","isHighlighter":null}]})", 1},
        DecodeCase{"highlighter not bool",
                   R"({"strokes":[{"points":[],"width":1,"colorHex":"#FFF","isHighlighter":1}]})",
                   std::nullopt},
        DecodeCase{"missing width", R"({"strokes":[{"points":[],"colorHex":"#FFF"}]})", std::nullopt},
        DecodeCase{"width as text", R"({"strokes":[{"points":[],"width":"3","colorHex":"#FFF"}]})",
                   std::nullopt},
        DecodeCase{"colour not text", R"({"strokes":[{"points":[],"width":3,"colorHex":5}]})", std::nullopt},
        DecodeCase{"point of one number", R"({"strokes":[{"points":[[1]],"width":3,"colorHex":"#FFF"}]})",
                   std::nullopt},
        DecodeCase{"point not numbers", R"({"strokes":[{"points":[["1","2"]],"width":3,"colorHex":"#FFF"}]})",
                   std::nullopt},
        DecodeCase{"one bad stroke fails all",
                   R"({"strokes":[{"points":[],"width":3,"colorHex":"#FFF"},{"points":[],"width":3}]})",
                   std::nullopt},
        // A number too large for a double reads as infinity: refused rather than drawn.
        DecodeCase{"overflowing number",
                   R"({"strokes":[{"points":[[1e999,2]],"width":3,"colorHex":"#FFF"}]})", std::nullopt},
        DecodeCase{"overflowing width", R"({"strokes":[{"points":[],"width":-1e999,"colorHex":"#FFF"}]})",
                   std::nullopt}),
    [](const auto& info) {
        // Turns each case name into a parameter name by replacing every character that is not a
        // letter or digit, e.g. "one bad stroke fails all" becomes "one_bad_stroke_fails_all". The
        // cast to unsigned char keeps isalnum defined for bytes above 127.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(InkDrawing, ReadsAStrokeFieldByField) {
    auto drawing = InkDrawing::fromJson(
        R"({"strokes":[{"points":[[72.5,70],[80,75]],"width":3,"colorHex":"#0A84FF"},)"
        R"({"points":[[1,2,9]],"width":18,"colorHex":"#FFD60A","isHighlighter":true}]})");
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->strokes.size(), 2);
    const InkStroke& pen = drawing->strokes[0];
    ASSERT_EQ(pen.points.size(), 2);
    EXPECT_EQ(pen.points[0].x(), 72.5);
    EXPECT_EQ(pen.points[1].y(), 75);
    EXPECT_EQ(pen.width, 3);
    EXPECT_EQ(pen.colorHex, "#0A84FF");
    // Absent and false are kept apart when read, but both draw as a pen.
    EXPECT_FALSE(pen.isHighlighter.has_value()); // absent: drawn as a pen
    EXPECT_FALSE(pen.drawsAsHighlighter());
    EXPECT_EQ(drawing->strokes[1].isHighlighter, true);
    EXPECT_EQ(drawing->strokes[1].points[0], QPointF(1, 2));
}

TEST(InkDrawing, WritesTheDocumentedShapeAndReadsItBack) {
    // Fields are points, width, colorHex and isHighlighter in that order. false is written out,
    // while nullopt leaves the key out.
    InkDrawing drawing{{InkStroke{{{72.5, 70}, {80, 75}}, 3, QStringLiteral("#0A84FF"), false},
                        InkStroke{{{10, 20}}, 18, QStringLiteral("#FFD60A"), std::nullopt}}};
    QByteArray json = drawing.toJson();
    QJsonObject expected =
        QJsonDocument::fromJson(
            R"({"strokes":[{"points":[[72.5,70],[80,75]],"width":3,"colorHex":"#0A84FF","isHighlighter":false},)"
            R"({"points":[[10,20]],"width":18,"colorHex":"#FFD60A"}]})")
            .object();
    // Compared as parsed objects, so key order does not matter here. The byte-exact check comes
    // with the read-back.
    EXPECT_EQ(QJsonDocument::fromJson(json).object(), expected) << json.constData();
    EXPECT_FALSE(json.contains('\n'));

    auto back = InkDrawing::fromJson(json);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->strokes.size(), 2);
    EXPECT_EQ(back->strokes[0].isHighlighter, false);
    EXPECT_FALSE(back->strokes[1].isHighlighter.has_value());
    EXPECT_EQ(back->toJson(), json);
}

TEST(InkDrawing, RefusesContentBeyondItsBounds) {
    QJsonArray points;
    // Using <= builds one point more than maxPointsPerStroke, so the bound itself is what refuses
    // the stroke. The strokes loop below works the same way.
    for (qsizetype i = 0; i <= InkDrawing::maxPointsPerStroke; ++i)
        points.append(QJsonArray{1, 2});
    QJsonObject stroke{{"points", points}, {"width", 3}, {"colorHex", "#000000"}};
    QByteArray tooManyPoints = QJsonDocument(QJsonObject{{"strokes", QJsonArray{stroke}}}).toJson();
    EXPECT_FALSE(InkDrawing::fromJson(tooManyPoints));

    QJsonArray strokes;
    QJsonObject small{{"points", QJsonArray{}}, {"width", 1}, {"colorHex", "#000000"}};
    for (qsizetype i = 0; i <= InkDrawing::maxStrokes; ++i)
        strokes.append(small);
    EXPECT_FALSE(InkDrawing::fromJson(QJsonDocument(QJsonObject{{"strokes", strokes}}).toJson()));

    QByteArray huge(InkDrawing::maxBytes + 1, ' ');
    // The text is valid JSON followed by spaces, so only its size of maxBytes + 1 can refuse it.
    huge.replace(0, 14, R"({"strokes":[]})");
    EXPECT_FALSE(InkDrawing::fromJson(huge));
}

// A stroke of width 10^6 kept the page's paint busy for minutes each time it showed: widths are
// clamped on reading, and the page keeps its other ink.
TEST(InkDrawing, ClampsStrokeWidthsKeepingEveryStroke) {
    QByteArray wide = readHostileFixture(QStringLiteral("ink-wide-stroke.json"));
    ASSERT_FALSE(wide.isEmpty());
    auto drawing = InkDrawing::fromJson(wide);
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->strokes.size(), 1);
    EXPECT_EQ(drawing->strokes[0].width, InkDrawing::maxStrokeWidth);
    // The clamp changes only the width. All 1000 points of the fixture stay.
    EXPECT_EQ(drawing->strokes[0].points.size(), 1000);

    // 1e300 is finite, unlike 1e999, so it is clamped down to maxStrokeWidth rather than refused.
    // A negative width clamps to 0, and 2.5 lies in range and stays.
    QByteArray mixed = R"({"strokes":[
        {"points":[[1,2]],"width":1e300,"colorHex":"#000000"},
        {"points":[[1,2]],"width":-5,"colorHex":"#000000"},
        {"points":[[1,2]],"width":2.5,"colorHex":"#000000"}]})";
    drawing = InkDrawing::fromJson(mixed);
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->strokes.size(), 3);
    EXPECT_EQ(drawing->strokes[0].width, InkDrawing::maxStrokeWidth);
    EXPECT_EQ(drawing->strokes[1].width, 0);
    EXPECT_EQ(drawing->strokes[2].width, 2.5);
}

// A point at 10^6 and one at -1e300 in a wide stroke took seconds to paint, almost all of it off the
// page: coordinates are clamped to the largest page, and the stroke keeps its points.
TEST(InkDrawing, ClampsCoordinatesToTheLargestPage) {
    auto drawing = InkDrawing::fromJson(R"({"strokes":[{"points":[[10,10],[1000000,20],[-1e300,30],)"
                                        R"([40,-2e6],[14400,-14400]],"width":100,"colorHex":"#000000"}]})");
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->strokes.size(), 1);
    const double edge = InkDrawing::maxCoordinate;
    // x and y are clamped each on its own to ±maxCoordinate, so (1000000, 20) keeps its 20. The
    // point (14400, -14400) coming out as (edge, -edge) means the edge is no more than 14400.
    EXPECT_EQ(drawing->strokes[0].points,
              (QList<QPointF>{{10, 10}, {edge, 20}, {-edge, 30}, {40, -edge}, {edge, -edge}}));
}

} // namespace
