#pragma once

#include <QList>
#include <QString>
#include <optional>

// One run of styled text: its characters and the inline attributes the Markdown gave them.
struct InlineRun {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<QString> link; // the destination as written; whether to open it is the viewer's call

    bool operator==(const InlineRun&) const = default;
};

// Styled text: runs in order; neighbouring runs of the same attributes are merged.
struct InlineText {
    QList<InlineRun> runs;

    QString plainText() const;
    // Text without attributes (the fallback when parsing fails).
    static InlineText plain(const QString& text);

    bool operator==(const InlineText&) const = default;
};

// Markdown held to its inline syntax, whitespace preserved: emphasis with one "*" or "_", strong
// emphasis with two, strikethrough with "~~", code spans, inline links [text](destination "title")
// and autolinks <scheme:...>, backslash escapes, under CommonMark's rules for delimiter runs. Block
// syntax (list markers, "#" headings, block quotes, indented code, blank lines), raw HTML and
// entity references are not interpreted: their characters stay in the text as typed, and so do
// line feeds and runs of blanks.
namespace InlineMarkdown {

// Longer input is refused as a parse failure, which keeps every caller's work bounded.
inline constexpr qsizetype kMaxLength = 100000;

// The styled text, or nothing when the parse fails.
std::optional<InlineText> parse(const QString& markdown);

} // namespace InlineMarkdown
