/*
 * Checks the pure text helpers in ActsTexts that build the Acts screen's headings, body
 * paragraphs, citations, meta lines, row labels, suggestion chip rows and search column width,
 * plus ActsController's scope raw values. Each test builds ActHit, ActDetail and ActSection values
 * by hand and compares exact strings. The expected values therefore fix spacing, separators,
 * fallbacks and plural forms. No server or controller instance is involved.
 */
#include "acts/ActsTexts.h"

#include "ActsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ActsTexts;

// sectionHeading joins the number and heading with the given separator. A blank number drops
// itself and the separator. No number with a blank heading falls back to "Text". Spaces around "
// 12 " are removed, but the last row shows line breaks at the edges of the number and heading stay
// in the output.
TEST(ActsTexts, SectionHeadingInTheTextAndTheIndex) {
    const struct {
        std::optional<QString> number;
        std::optional<QString> heading;
        const char* text;
        const char* index;
    } cases[] = {
        {QStringLiteral(" 12 "), QStringLiteral("Theft"), "12. Theft", "12 Theft"},
        {QStringLiteral("12"), std::nullopt, "12", "12"},
        {std::nullopt, QStringLiteral("Theft"), "Theft", "Theft"},
        {QStringLiteral(" \t"), QStringLiteral("Theft"), "Theft", "Theft"},
        {std::nullopt, QStringLiteral("  "), "Text", "Text"},
        {QStringLiteral("12\n"), QStringLiteral("\nTheft"), "12\n. \nTheft", "12\n \nTheft"},
    };
    // Each row is checked twice: once with the ". " separator used in the reading text, once with
    // the single space used in the index.
    for (const auto& c : cases) {
        ActSection section;
        section.sectionNo = c.number;
        section.heading = c.heading;
        EXPECT_EQ(sectionHeading(section, QStringLiteral(". ")), c.text);
        EXPECT_EQ(sectionHeading(section, QStringLiteral(" ")), c.index);
    }
}

// Every kind of line break splits, CR LF counting as one break. Each piece is trimmed at its ends
// but keeps inner spaces, as in "a  b". Empty pieces are dropped, so a missing, empty or
// whitespace-only body gives no paragraphs.
TEST(ActsTexts, ParagraphsSplitAtEveryLineBreakAndDropBlanks) {
    const struct {
        std::optional<QString> body;
        QStringList paragraphs;
    } cases[] = {
        {std::nullopt, {}},
        {QStringLiteral(""), {}},
        {QStringLiteral(" \n\t\r\n  "), {}},
        {QStringLiteral("a\r\nb"), {"a", "b"}},
        {QStringLiteral("a\n\n\nb"), {"a", "b"}},
        {QStringLiteral("  a  b  "), {"a  b"}},
        {QStringLiteral("a\u2028b\u0085c\u2029d\x0b"
                        "e\x0c"
                        "f"),
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sectionParagraphs(c.body), c.paragraphs) << c.body.value_or("none").toStdString();
}

// The citation title comes from the detail when it has one, otherwise from the hit. A blank
// section number leaves only the title. The copy text is the citation, two line breaks, then the
// body.
TEST(ActsTexts, CitationsAndCopyText) {
    ActHit hit;
    hit.actTitle = QStringLiteral("Hit Title");
    ActDetail titled;
    titled.actTitle = QStringLiteral("Indian Penal Code");
    const ActDetail untitled;
    const ActSection s302 = sectionNumbered(1, " 302 ", {}, QStringLiteral(" body\n kept whole "));
    const ActSection blank = sectionNumbered(2, "  ", {}, QStringLiteral("text"));
    ActSection bodyless;
    bodyless.sectionNo = QStringLiteral("5");

    EXPECT_EQ(sectionCitation(s302, hit, titled), "s. 302, Indian Penal Code");
    EXPECT_EQ(sectionCitation(s302, hit, untitled), "s. 302, Hit Title");
    EXPECT_EQ(sectionCitation(s302, hit, std::nullopt), "s. 302, Hit Title");
    EXPECT_EQ(sectionCitation(blank, hit, titled), "Indian Penal Code");
    // The body is copied as stored, leading and trailing spaces and inner line break included,
    // while the number in the citation is trimmed.
    EXPECT_EQ(sectionCopyText(s302, hit, titled), "s. 302, Indian Penal Code\n\n body\n kept whole ");
    EXPECT_EQ(sectionCopyText(blank, hit, titled), "Indian Penal Code\n\ntext");
    // A section with no body still gets the two line breaks after its citation.
    EXPECT_EQ(sectionCopyText(bodyless, hit, titled), "s. 5, Indian Penal Code\n\n");

    // The header's citation names the section being read, never the hit's own section.
    ActHit numbered = hit;
    numbered.sectionNo = QStringLiteral("12A");
    numbered.actNumber = QStringLiteral("45");
    numbered.enactmentDate = QStringLiteral("1860-10-06");
    // Number 45 and date 1860-10-06 add ", (Act No. 45 of 1860)", the date contributing only its
    // year. The section shown is s302, not the hit's own 12A.
    EXPECT_EQ(actCitation(s302, numbered, titled), "s. 302, Indian Penal Code, (Act No. 45 of 1860)");
    // Both copy buttons give one form, the Act's number included; a hit without it takes the detail's.
    EXPECT_EQ(sectionCitation(s302, numbered, titled), actCitation(s302, numbered, titled));
    ActDetail numberedDetail = titled;
    numberedDetail.actNumber = QStringLiteral("45");
    numberedDetail.enactmentDate = QStringLiteral("1860-10-06");
    // With a plain hit, the Act number and date are taken from the detail instead.
    EXPECT_EQ(sectionCitation(s302, hit, numberedDetail), "s. 302, Indian Penal Code, (Act No. 45 of 1860)");
    EXPECT_EQ(sectionCopyText(bodyless, numbered, titled),
              "s. 5, Indian Penal Code, (Act No. 45 of 1860)\n\n");
    // With no number anywhere the Act suffix is left out entirely.
    EXPECT_EQ(actCitation(s302, hit, std::nullopt), "s. 302, Hit Title");
    // A blank section with an untitled detail gives the hit's title followed by the Act suffix.
    EXPECT_EQ(actCitation(blank, numbered, untitled), "Hit Title, (Act No. 45 of 1860)");
    // With no section at all, only the title and the Act suffix remain.
    EXPECT_EQ(actCitation(std::nullopt, numbered, titled), "Indian Penal Code, (Act No. 45 of 1860)");
}

// Parts are joined with " · " and each is left out when empty: number and year, state name,
// section count. A number with no date gives no first part. An empty number with a date gives just
// "1860". A count of 0 is omitted, and a count of 1 is singular.
TEST(ActsTexts, ActMetaLine) {
    const struct {
        std::optional<QString> number;
        std::optional<QString> date;
        std::optional<QString> hitState;
        std::optional<std::optional<QString>> detailState; // none: no detail
        qsizetype sections;
        const char* line;
    } cases[] = {
        {QStringLiteral("45"), QStringLiteral("1860-10-06"), std::nullopt, std::nullopt, 511,
         "Act No. 45 of 1860 · 511 sections"},
        {QStringLiteral("45"), std::nullopt, std::nullopt, std::nullopt, 1, "1 section"},
        {QStringLiteral(""), QStringLiteral("1860-10-06"), std::nullopt, std::nullopt, 0, "1860"},
        {std::nullopt, std::nullopt, QStringLiteral("Kerala"), std::optional<QString>(QStringLiteral("")), 0,
         ""},
        {std::nullopt, std::nullopt, QStringLiteral("Kerala"), std::optional<QString>(std::nullopt), 2,
         "Kerala · 2 sections"},
        {std::nullopt, QStringLiteral("19"), QStringLiteral("Kerala"),
         std::optional<QString>(QStringLiteral("Goa")), 0, "19 · Goa"},
    };
    for (const auto& c : cases) {
        ActHit hit;
        hit.actNumber = c.number;
        hit.enactmentDate = c.date;
        hit.stateName = c.hitState;
        std::optional<ActDetail> detail;
        // The outer optional says whether a detail exists at all, and the inner one is that
        // detail's stateName. The rows show a present detail state, even an empty one, overrides
        // the hit's "Kerala", while an absent one falls back to it.
        if (c.detailState) {
            detail = ActDetail{};
            detail->stateName = *c.detailState;
        }
        EXPECT_EQ(actMetaLine(hit, detail, c.sections), QString::fromUtf8(c.line));
    }
}

// Only the exact lower-case granularity "whole-act" gives the whole-Act line; "Whole-Act" reads as
// an ordinary section. An empty section number gives no line even when a heading is set.
TEST(ActsTexts, RowTexts) {
    ActHit hit;
    hit.sectionNo = QStringLiteral("302");
    hit.heading = QStringLiteral("Punishment for murder");
    EXPECT_EQ(hitSectionLine(hit), "Section 302 — Punishment for murder");
    hit.heading = QStringLiteral("");
    EXPECT_EQ(hitSectionLine(hit), "Section 302");
    hit.granularity = QStringLiteral("Whole-Act");
    EXPECT_EQ(hitSectionLine(hit), "Section 302");
    hit.granularity = QStringLiteral("whole-act");
    EXPECT_EQ(hitSectionLine(hit), "Whole Act — not yet split into sections");
    hit.granularity.reset();
    hit.sectionNo = QStringLiteral("");
    hit.heading = QStringLiteral("Shown nowhere");
    EXPECT_EQ(hitSectionLine(hit), std::nullopt);

    // hitYear keeps the year of a full date, returns a short value like "18" whole, and gives an
    // empty string for an empty date.
    for (const auto& [date, year] :
         {std::pair{QStringLiteral("1860-10-06"), QStringLiteral("1860")},
          std::pair{QStringLiteral("18"), QStringLiteral("18")}, std::pair{QString(), QString()}}) {
        hit.enactmentDate = date;
        EXPECT_EQ(hitYear(hit), year);
    }
    // numberAndYear needs a date: a number alone gives nothing, and an empty number with a date
    // gives only the year.
    EXPECT_EQ(numberAndYear(QStringLiteral("45"), std::nullopt), std::nullopt);
    EXPECT_EQ(numberAndYear(QStringLiteral(""), QStringLiteral("1860-10-06")), "1860");
    EXPECT_EQ(sectionCountText(QStringLiteral("1")), "· 1 section");
    EXPECT_EQ(sectionCountText(QStringLiteral("25")), "· 25 sections");
    EXPECT_EQ(sectionCountText(std::nullopt), std::nullopt);
    EXPECT_EQ(matchCountText(0), "0 matches");
    EXPECT_EQ(matchCountText(1), "1 match");
    EXPECT_EQ(resultCountText(1), "1 provision");
    EXPECT_EQ(resultCountText(12), "12 provisions");
    // positionText takes a zero-based index, so index 2 of 12 shows "3 of 12". No index gives an
    // empty string rather than nullopt.
    EXPECT_EQ(positionText(2, 12), "3 of 12");
    EXPECT_EQ(positionText(std::nullopt, 12), "");
    EXPECT_EQ(scopeLabel(ActsController::Scope::All), "Central + State");
    EXPECT_EQ(scopeLabel(ActsController::Scope::State), "State Acts");
    EXPECT_EQ(noResultsDescription(std::nullopt, QStringLiteral("xyz")),
              "Nothing in the Central or State corpus matches “xyz”. Try a short title, or fewer words.");
}

// The shipped suggestions fall into three rows. The cases imply each chip costs its character
// count plus 6 and a row holds at most 44. So 16 letters cost 22 and 17 cost 23, and 22 + 23 = 45
// breaks the row while two 22s fit.
TEST(ActsTexts, SuggestionChipsBreakIntoLinesByTheirCost) {
    EXPECT_EQ(flowRows(suggestions()), (QList<QStringList>{{"anticipatory bail", "crpc 438"},
                                                           {"dowry death", "section 482"},
                                                           {"maintenance of wife"}}));
    EXPECT_TRUE(flowRows({}).isEmpty());
    const QString cost22 = QString(16, u'a');
    const QString cost23 = QString(17, u'b');
    EXPECT_EQ(flowRows({cost22, cost23}).size(), 2); // 22 + 23 = 45
    EXPECT_EQ(flowRows({cost22, cost22}).size(), 1);
    const QString alone = QString(39, u'c');
    // A 39-letter chip costs 45, more than a row holds. It takes a row of its own, and the chips
    // on either side do not join it.
    EXPECT_EQ(flowRows({"x", alone, "y"}), (QList<QStringList>{{"x"}, {alone}, {"y"}}));
    // A letter with a combining accent counts once.
    EXPECT_EQ(flowRows({QString(15, u'a') + QStringLiteral("e\u0301"), cost23}).size(), 2);
}

// Each scope reads back from its own raw value. Matching is case-sensitive: "central" and an empty
// string give no scope.
TEST(ActsTexts, ScopesReadFromTheirExactRawValues) {
    QStringList raw;
    for (ActsController::Scope scope : ActsController::allScopes()) {
        raw << ActsController::rawValue(scope);
        EXPECT_EQ(ActsController::scopeFromRawValue(ActsController::rawValue(scope)), scope);
    }
    EXPECT_EQ(raw, (QStringList{"All", "Central", "State"}));
    EXPECT_EQ(ActsController::scopeFromRawValue(QStringLiteral("central")), std::nullopt);
    EXPECT_EQ(ActsController::scopeFromRawValue(QString()), std::nullopt);
}

// The search side column widens with the window: 900 gives 290, 1000 gives 300 and 1400 gives 380.
TEST(ActsTexts, SearchSideWidth) {
    EXPECT_EQ(searchSideWidth(900), 290);
    EXPECT_EQ(searchSideWidth(1000), 300);
    EXPECT_EQ(searchSideWidth(1400), 380);
}

} // namespace
