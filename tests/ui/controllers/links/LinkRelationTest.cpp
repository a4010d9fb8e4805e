/*
 * Tests LinkRelations. classify maps an optional label to a LinkRelation by searching for
 * keywords, with case ignored, across keyword groups that are checked in a fixed order. color maps
 * each relation, through its label, to an opaque colour. The cross-reference colour constant must
 * match its hex form.
 */
#include "links/LinkRelation.h"

#include <gtest/gtest.h>

namespace {

// One label to classify and the relation it must yield.
struct RelationCase {
    std::optional<QString> label;
    LinkRelation expected;
};

// An absent, empty or blank label, or one with no keyword, gives None. The mixed cases fix the
// order: Contradicts is checked before Distinguishes, Distinguishes before Supports, and Supports
// before Explains.
TEST(LinkRelation, ClassifiesLabelsByTheFirstKeywordGroupThatOccurs) {
    const RelationCase cases[] = {
        {std::nullopt, LinkRelation::None},
        {QString(), LinkRelation::None},
        {QStringLiteral("   "), LinkRelation::None},
        {QStringLiteral("Annexure 2"), LinkRelation::None},
        {QStringLiteral("Relied on"), LinkRelation::Supports},
        {QStringLiteral("Follows"), LinkRelation::Supports},
        {QStringLiteral("Same point"), LinkRelation::Supports},
        {QStringLiteral("Approved in"), LinkRelation::Supports},
        {QStringLiteral("Overruled by"), LinkRelation::Contradicts},
        {QStringLiteral("Contradicts"), LinkRelation::Contradicts},
        {QStringLiteral("Distinguishes"), LinkRelation::Distinguishes},
        {QStringLiteral("Compare"), LinkRelation::Distinguishes},
        {QStringLiteral("Explains"), LinkRelation::Explains},
        // Case never matters, and a keyword inside a longer word counts.
        {QStringLiteral("SEE ALSO para 12"), LinkRelation::Explains},
        {QStringLiteral("referred to in the order"), LinkRelation::Explains},
        {QStringLiteral("conflicting views"), LinkRelation::Contradicts},
        // Negation is not recognised.
        {QStringLiteral("Not followed"), LinkRelation::Supports},
        // The earlier group wins whatever the order of the words.
        {QStringLiteral("Compare; contradicts"), LinkRelation::Contradicts},
        {QStringLiteral("Follows, see also"), LinkRelation::Supports},
        {QStringLiteral("Distinguished and followed"), LinkRelation::Distinguishes},
        // Full Unicode lower-casing: a capital keyword with surrounding non-Latin text.
        {QStringLiteral("ÜBER: AGAINST"), LinkRelation::Contradicts},
    };
    // The failure message prints "<absent>" for a missing label, so the case can still be told
    // apart from an empty one.
    for (const auto& c : cases)
        EXPECT_EQ(LinkRelations::classify(c.label), c.expected)
            << c.label.value_or(QStringLiteral("<absent>")).toStdString();
}

// An absent label and an empty label both yield the None colour.
TEST(LinkRelation, EachRelationHasItsOwnOpaqueColour) {
    struct ColourCase {
        std::optional<QString> label;
        double r, g, b;
    };
    const ColourCase cases[] = {
        {std::nullopt, 0.55, 0.35, 0.75},
        {QString(), 0.55, 0.35, 0.75},
        {QStringLiteral("Relied on"), 0.13, 0.60, 0.33},
        {QStringLiteral("Overruled by"), 0.80, 0.20, 0.20},
        {QStringLiteral("Compare"), 0.85, 0.53, 0.10},
        {QStringLiteral("See also"), 0.13, 0.44, 0.78},
    };
    // Each component must lie within 1e-3 of the expected value, and alpha must be exactly 1.
    for (const auto& c : cases) {
        const QColor colour = LinkRelations::color(c.label);
        EXPECT_NEAR(colour.redF(), c.r, 1e-3);
        EXPECT_NEAR(colour.greenF(), c.g, 1e-3);
        EXPECT_NEAR(colour.blueF(), c.b, 1e-3);
        EXPECT_EQ(colour.alphaF(), 1.0);
    }
    // The colour constant and its hex text must describe the same colour.
    EXPECT_EQ(QColor(LinkRelations::crossRefColor),
              QColor(QString::fromLatin1(LinkRelations::crossRefColorHex)));
}

} // namespace
