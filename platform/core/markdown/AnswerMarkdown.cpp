/*
 * Rewrites each line's block marker, then hands the joined text to InlineMarkdown, so bullets and
 * headings survive as plain characters or strong emphasis.
 */
#include "AnswerMarkdown.h"

#include "LineText.h"

#include <QStringList>

namespace AnswerMarkdown {

QString rewriteLine(const QString& line) {
    const QString trimmed = LineText::trimBlanks(line);
    if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))) {
        qsizetype indent = 0;
        // Counts the leading blanks; the marker and its space follow them, so indent + 2 skips
        // both. Example: "  - a" gives "  •  a".
        while (LineText::isBlank(line.at(indent)))
            ++indent;
        return line.left(indent) + QStringLiteral("\u2022  ") + line.mid(indent + 2);
    }
    if (trimmed.startsWith(u'#')) {
        qsizetype hashes = 0;
        while (hashes < trimmed.size() && trimmed.at(hashes) == u'#')
            ++hashes;
        return QStringLiteral("**") + LineText::trimBlanks(trimmed.mid(hashes)) + QStringLiteral("**");
    }
    return line;
}

InlineText render(const QString& text) {
    const QStringList lines = LineText::normalizedLineEnds(text).split(u'\n');
    QStringList rewritten;
    rewritten.reserve(lines.size());
    for (const QString& line : lines)
        rewritten.append(rewriteLine(line));
    if (auto parsed = InlineMarkdown::parse(rewritten.join(u'\n')))
        return *parsed;
    // When parse refuses, the original text is returned as one plain run, not the rewritten text.
    return InlineText::plain(text);
}

} // namespace AnswerMarkdown
