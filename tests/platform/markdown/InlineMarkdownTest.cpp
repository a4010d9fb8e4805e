#include "markdown/InlineMarkdown.h"

#include "markdown/AnswerMarkdown.h"

#include <gtest/gtest.h>

namespace {

// A compact picture of styled text: each run as its text, with its attributes as marks around it:
// S strong, E emphasis, C code, X strikethrough, L<destination> link. "a[S:b]c" is a, strong b, c.
std::string picture(const InlineText& text) {
    QString out;
    for (const InlineRun& run : text.runs) {
        QString marks;
        if (run.strong)
            marks += u'S';
        if (run.emphasis)
            marks += u'E';
        if (run.code)
            marks += u'C';
        if (run.strikethrough)
            marks += u'X';
        if (run.link)
            marks += QStringLiteral("L<") + *run.link + u'>';
        out += marks.isEmpty() ? run.text : QStringLiteral("[%1:%2]").arg(marks, run.text);
    }
    return out.toStdString();
}

std::string parsed(const QString& markdown) {
    const auto text = InlineMarkdown::parse(markdown);
    return text ? picture(*text) : std::string("<failed>");
}

struct Case {
    const char* markdown;
    const char* expected;
};

TEST(InlineMarkdown, InterpretsInlineSyntaxOnly) {
    const Case cases[] = {
        {"plain text", "plain text"},
        {"**Held:** Appeal allowed.", "[S:Held:] Appeal allowed."},
        {"*one* and _two_", "[E:one] and [E:two]"},
        {"***both***", "[SE:both]"},
        {"**strong *and em***", "[S:strong ][SE:and em]"},
        {"~~struck~~ and ~single~", "[X:struck] and ~single~"},
        {"`code **not bold**`", "[C:code **not bold**]"},
        {"`` a ` b ``", "[C:a ` b]"},
        {"`unclosed", "`unclosed"},
        // An opener with no closer of its length, then one that has one after it.
        {"``a `b` c", "``a [C:b] c"},
        {"`a`` b ``c", "`a[C:b]c"},
        {"`a```b```c```d```e", "`a[C:b]c[C:d]e"},
        {"[a](b [c](d)", "[a](b [L<d>:c]"},
        {"\\*not em\\*", "*not em*"},
        {"a \\q b", "a \\q b"},
        {"[the court](https://example.test/a_(b))", "[L<https://example.test/a_(b)>:the court]"},
        {"[**bold** link](http://x.test \"title\")", "[SL<http://x.test>:bold][L<http://x.test>: link]"},
        {"[not a link] (x)", "[not a link] (x)"},
        {"[outer [inner](a)](b)", "[outer [L<a>:inner]](b)"},
        {"<https://example.test/x>", "[L<https://example.test/x>:https://example.test/x]"},
        {"<not a link>", "<not a link>"},
        // Block syntax stays as typed, and so does white space.
        {"# Heading", "# Heading"},
        {"- item", "- item"},
        {"> quote", "> quote"},
        {"1. first", "1. first"},
        {"    indented", "    indented"},
        {"two  blanks\n\nnext *line*", "two  blanks\n\nnext [E:line]"},
        // Delimiter-run rules.
        {"snake_case_name", "snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**unclosed", "**unclosed"},
        {"*a **b** c*", "[E:a ][SE:b][E: c]"},
        {"foo*bar*", "foo[E:bar]"},
        {"foo_bar_", "foo_bar_"},
        {"**a*", "*[E:a]"},
        {"&amp; <b>html</b>", "&amp; <b>html</b>"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.markdown)), c.expected) << c.markdown;
}

TEST(InlineMarkdown, RefusesOverlongInputAndSurvivesDeepNesting) {
    EXPECT_FALSE(InlineMarkdown::parse(QString(InlineMarkdown::kMaxLength + 1, u'a')));
    // Deep nesting stays bounded: no recursion over the tree.
    const qsizetype depth = 15000;
    const QString nested =
        QString(depth, u'[') + QStringLiteral("x") + QStringLiteral("](u)").repeated(depth);
    ASSERT_TRUE(InlineMarkdown::parse(nested));
    const QString emphasis =
        QStringLiteral("*a ").repeated(depth) + QStringLiteral("x") + QStringLiteral(" b*").repeated(depth);
    const auto text = InlineMarkdown::parse(emphasis);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->runs.size(), 1); // nested emphasis is one emphasised run
    EXPECT_TRUE(text->runs.front().emphasis);
    EXPECT_FALSE(text->plainText().contains(u'*'));
}

// Inputs that make a careless inline parser quadratic; each must finish at once (a hang here is the
// failure, so the suite's time-out catches it).
TEST(InlineMarkdown, PathologicalInputsStayLinear) {
    const qsizetype n = 20000;
    const QString inputs[] = {
        QStringLiteral("*a").repeated(n) + QString(n, u']'),
        QStringLiteral("*a").repeated(n) + QStringLiteral("[b](c)").repeated(n / 3),
        QString(n, u'[') + QStringLiteral("a](b)").repeated(n / 6),
        QStringLiteral("_a ").repeated(n),
        QStringLiteral("**a ").repeated(n / 2) + QStringLiteral("*b").repeated(n / 2),
        // Unclosed link tails, each of which reads on to the end.
        QStringLiteral("[](").repeated(InlineMarkdown::kMaxLength / 3),
        QStringLiteral("[](\"").repeated(InlineMarkdown::kMaxLength / 4),
        QStringLiteral("[]( \"").repeated(InlineMarkdown::kMaxLength / 5),
        QStringLiteral("](").repeated(InlineMarkdown::kMaxLength / 2),
        QString(InlineMarkdown::kMaxLength, u'['),
        // Backtick runs with no closer of their length.
        QStringLiteral("`a``").repeated(InlineMarkdown::kMaxLength / 4),
        QStringLiteral("``a").repeated(InlineMarkdown::kMaxLength / 3),
    };
    for (const QString& input : inputs) {
        const auto text = InlineMarkdown::parse(input);
        ASSERT_TRUE(text);
        EXPECT_LE(text->plainText().size(), input.size());
    }
}

TEST(AnswerMarkdown, RewritesBulletAndHeadingLines) {
    const Case cases[] = {
        {"- point", "\u2022  point"},
        {"  * indented", "  \u2022  indented"},
        {"-  two blanks", "\u2022   two blanks"},
        {"## Title", "**Title**"},
        {"#Title", "**Title**"},
        {"   ### Title   ", "**Title**"},
        {"###", "****"},
        {"-dash", "-dash"},
        {"1. numbered", "1. numbered"},
        {"plain  ", "plain  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerMarkdown::rewriteLine(QString::fromUtf8(c.markdown)).toStdString(), c.expected)
            << c.markdown;
}

TEST(AnswerMarkdown, RendersLinesKeepingBlankLines) {
    EXPECT_EQ(picture(AnswerMarkdown::render(QStringLiteral("## Facts\n\n- **Held** now\r\nok"))),
              "[S:Facts]\n\n\u2022  [S:Held] now\nok");
    // Over the length bound the parse fails: the raw text comes back unstyled.
    const QString longText = QStringLiteral("# ") + QString(InlineMarkdown::kMaxLength, u'a');
    EXPECT_EQ(AnswerMarkdown::render(longText), InlineText::plain(longText));
}

} // namespace
