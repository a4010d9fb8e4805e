#include "widgets/LineClampLabel.h"

#include <gtest/gtest.h>

namespace {

TEST(LineClampLabel, LineBreaksStartLinesAndNeverStayInsideOne) {
    const struct {
        const char* name;
        QString text;
        int maxLines;
        QStringList lines;
    } cases[] = {
        {"two-line passage",
         QStringLiteral("Paragraph 2 of the sample\ncontinuous block."),
         4,
         {QStringLiteral("Paragraph 2 of the sample"), QStringLiteral("continuous block.")}},
        {"carriage returns",
         QStringLiteral("one\r\ntwo\rthree"),
         0,
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}},
        {"paragraph separator",
         QStringLiteral("one\u2029two"),
         0,
         {QStringLiteral("one"), QStringLiteral("two")}},
        {"the last line takes the rest",
         QStringLiteral("a\nb\nc\nd"),
         2,
         {QStringLiteral("a"), QStringLiteral("b c d")}},
    };
    for (const auto& c : cases) {
        LineClampLabel label(c.text, c.maxLines);
        const QStringList lines = label.linesAt(2000);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(label.heightForWidth(2000), c.lines.size() * label.fontMetrics().lineSpacing()) << c.name;
    }
}

} // namespace
