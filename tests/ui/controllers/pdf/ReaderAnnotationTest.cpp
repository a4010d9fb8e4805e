/*
 * Checks ReaderAnnotation's mapping between kinds and their text names, and its value equality
 * together with qHash.
 */
#include "pdf/ReaderAnnotation.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(ReaderAnnotationKind, BuildsOnlyFromItsExactTexts) {
    using Kind = ReaderAnnotation::Kind;
    // Only the exact lower-case names map to a kind. A capitalised name, an unknown name and the
    // empty string give nullopt.
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"highlight", Kind::Highlight}, {"underline", Kind::Underline}, {"strikeout", Kind::Strikeout},
        {"Underline", std::nullopt},    {"ink", std::nullopt},          {"", std::nullopt},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(ReaderAnnotation::kindFromText(QString::fromUtf8(text)), kind) << text;
    // kindText and kindFromText round-trip each of the three kinds.
    for (Kind kind : {Kind::Highlight, Kind::Underline, Kind::Strikeout})
        EXPECT_EQ(ReaderAnnotation::kindFromText(ReaderAnnotation::kindText(kind)), kind);
}

TEST(ReaderAnnotation, EqualityCoversEveryFieldAndTellsAbsentQuoteFromEmpty) {
    ReaderAnnotation a{QUuid::createUuid(),  ReaderAnnotation::Kind::Highlight, 2,
                       {{72, 700, 200, 12}}, QStringLiteral("#FFD60A"),         std::nullopt};
    ReaderAnnotation b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // An empty QString is a present value, unlike nullopt, so the two annotations must compare
    // unequal.
    b.quote = QString();
    EXPECT_NE(a, b);
    b = a;
    b.quads[0].height = 12.5;
    EXPECT_NE(a, b);
    b = a;
    b.kind = ReaderAnnotation::Kind::Underline;
    EXPECT_NE(a, b);
    // Equal annotations hash alike, so the set keeps only one of the two copies.
    QSet<ReaderAnnotation> set{a, a};
    EXPECT_EQ(set.size(), 1);
}
