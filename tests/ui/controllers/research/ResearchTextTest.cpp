#include "research/ResearchText.h"

#include <gtest/gtest.h>

namespace {

// A paragraph as "B|text" for a heading, "L<n>|text" for a semibold lead of n characters, "|text"
// otherwise; strong runs of the text in [S:...].
std::string picture(const SummaryParagraph& p) {
    QString text;
    for (const InlineRun& run : p.text.runs)
        text += run.strong ? QStringLiteral("[S:%1]").arg(run.text) : run.text;
    const QString prefix = p.heading      ? QStringLiteral("B")
                           : p.leadLength ? QStringLiteral("L%1").arg(p.leadLength)
                                          : QString();
    return (prefix + u'|' + text).toStdString();
}

std::vector<std::string> pictures(const QString& summary) {
    std::vector<std::string> out;
    for (const SummaryParagraph& p : ResearchText::summaryParagraphs(summary))
        out.push_back(picture(p));
    return out;
}

TEST(ResearchText, SummaryParagraphRules) {
    const struct {
        const char* summary;
        std::vector<std::string> expected;
    } cases[] = {
        {"Summary:\n## Facts\n- **Held:** Appeal allowed.\nRatio: the test of proportionality",
         {"B|Facts", "L4|[S:Held:] Appeal allowed.", "L5|Ratio: the test of proportionality"}},
        // Line ends from another platform split the same way.
        {"Summary:\r\n## Facts\r\n- **Held:** Appeal allowed.\r\n",
         {"B|Facts", "L4|[S:Held:] Appeal allowed."}},
        {"SUMMARY:\nsummary: more", {"L7|summary: more"}},
        {"- ## Facts", {"B|Facts"}},
        {"## - Facts", {"B|- Facts"}},
        {"\u2022 Point", {"|Point"}},
        {"-Point", {"|-Point"}},
        {"######", {}},
        {"-  two blanks", {"| two blanks"}},
        {"\t  \n\n  ", {}},
        {"Summary:", {}},
        {"a lead of exactly forty characters here.: x", {"L40|a lead of exactly forty characters here.: x"}},
        {"a lead of forty-one characters, just over: x", {"|a lead of forty-one characters, just over: x"}},
        {"**Bold lead**: counts its plain characters", {"L9|[S:Bold lead]: counts its plain characters"}},
        {"no colon-blank:here", {"|no colon-blank:here"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictures(QString::fromUtf8(c.summary)), c.expected) << c.summary;
}

TEST(ResearchText, RowSummaryFlattensTheMarks) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Summary:\n## Held\n- **Appeal** allowed", "Held Appeal allowed"},
        {"Summary:\r\n## Held\r\n- **Appeal** allowed", "Held Appeal allowed"},
        {"summary:\nx", "summary: x"},
        {"  #  \n**", ""},
        {"- ", "-"}, // trimmed before the marker test, so the dash stays
        {"one\n\n\ntwo", "one two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResearchText::rowSummary(QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
}

TEST(ResearchText, TitlesDatesParticularsAndWidths) {
    CaseCard card;
    EXPECT_EQ(ResearchText::rowTitle(card), QStringLiteral("Untitled"));
    card.citation = QStringLiteral("(2019) 6 TSR 77");
    EXPECT_EQ(ResearchText::rowTitle(card), QStringLiteral("(2019) 6 TSR 77"));
    card.title = QString();
    EXPECT_EQ(ResearchText::rowTitle(card), QString());

    EXPECT_EQ(ResearchText::shortDate(QStringLiteral("2019-03-14T00:00:00Z")), QStringLiteral("2019-03-14"));
    EXPECT_EQ(ResearchText::shortDate(QStringLiteral("2019")), QStringLiteral("2019"));

    JudgmentDetail detail;
    EXPECT_EQ(ResearchText::particulars(detail), QString());
    detail.citation = QStringLiteral("C");
    detail.judgmentDate = QStringLiteral("2019-03-14T00:00:00Z");
    EXPECT_EQ(ResearchText::particulars(detail), QStringLiteral("C  \u00B7  2019-03-14"));
    detail.bench = QString();
    EXPECT_EQ(ResearchText::particulars(detail), QStringLiteral("C  \u00B7  2019-03-14  \u00B7  "));

    EXPECT_EQ(ResearchText::resultsColumnWidth(800), 300);
    EXPECT_EQ(ResearchText::resultsColumnWidth(1200), 384);
    EXPECT_EQ(ResearchText::resultsColumnWidth(2000), 460);

    EXPECT_FALSE(ResearchText::isSearchable(QString()));
    EXPECT_FALSE(ResearchText::isSearchable(QStringLiteral(" a\t")));
    EXPECT_TRUE(ResearchText::isSearchable(QStringLiteral(" ab ")));
}

} // namespace
