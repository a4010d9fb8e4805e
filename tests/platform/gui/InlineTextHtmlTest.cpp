#include "markdown/InlineTextHtml.h"

#include "markdown/InlineMarkdown.h"
#include "widgets/LineClampLabel.h"

#include <gtest/gtest.h>

namespace {

std::string html(const char* markdown, InlineTextHtml::Weights weights = {}) {
    return InlineTextHtml::toHtml(*InlineMarkdown::parse(QString::fromUtf8(markdown)), weights).toStdString();
}

TEST(InlineTextHtml, EscapesTextAndLinksOnlyToTheWeb) {
    const struct {
        const char* markdown;
        const char* expected;
    } cases[] = {
        {"<b>not bold</b> & co", "&lt;b&gt;not bold&lt;/b&gt; &amp; co"},
        {"**x**", "<span style=\"font-weight:700\">x</span>"},
        {"a\nb", "a<br>b"},
        {"[site](https://example.test/a?b=1&c=\"2\")",
         "<a href=\"https://example.test/a?b=1&amp;c=%222%22\">site</a>"},
        {"[local](file:///etc/passwd)", "local"},
        {"[script](javascript:alert(1))", "script"},
        {"[relative](/x)", "relative"},
        {"<mailto:a@b.test>", "mailto:a@b.test"},
        {"`<code>`", "<code>&lt;code&gt;</code>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html(c.markdown), c.expected) << c.markdown;
}

TEST(InlineTextHtml, LeadAndHeadingWeights) {
    EXPECT_EQ(html("Ratio: x", {false, 5}), "<span style=\"font-weight:600\">Ratio</span>: x");
    // A strong run that runs past the lead stays strong; the lead never makes it lighter.
    EXPECT_EQ(html("**Held:** yes", {false, 4}),
              "<span style=\"font-weight:700\">Held</span><span style=\"font-weight:700\">:</span> yes");
    EXPECT_EQ(html("Facts", {true, 0}), "<span style=\"font-weight:700\">Facts</span>");
}

TEST(InlineTextHtml, OnlyHttpLinksOpen) {
    EXPECT_TRUE(InlineTextHtml::isOpenable(QUrl(QStringLiteral("https://example.test"))));
    EXPECT_TRUE(InlineTextHtml::isOpenable(QUrl(QStringLiteral("http://example.test/x"))));
    for (const char* url : {"file:///etc/hosts", "javascript:alert(1)", "smb://host/share", "https://", "x"})
        EXPECT_FALSE(InlineTextHtml::isOpenable(QUrl(QString::fromLatin1(url)))) << url;
}

TEST(LineClampLabel, CutsAfterItsLinesWithAnEllipsis) {
    LineClampLabel label(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"), 2);
    const int width = label.fontMetrics().horizontalAdvance(QStringLiteral("one two three")) + 2;
    const QStringList lines = label.linesAt(width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("one two three"));
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.heightForWidth(width), 2 * label.fontMetrics().lineSpacing());
    label.setMaxLines(0);
    EXPECT_GT(label.linesAt(width).size(), 2);
    label.setText(QStringLiteral("short"));
    EXPECT_EQ(label.linesAt(width), QStringList{QStringLiteral("short")});
}

} // namespace
