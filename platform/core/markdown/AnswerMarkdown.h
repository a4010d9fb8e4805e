#pragma once

#include "InlineMarkdown.h"

#include <QString>

// The AI assistant's answers: a light Markdown of bullet lines, "#" headings and inline emphasis.
// Each line's block marker is rewritten into plain characters or strong emphasis, then the whole
// text goes through InlineMarkdown; line feeds and blank lines stay as they are.
namespace AnswerMarkdown {

// "- " or "* " (after any indentation) becomes "•  " where it stands; a "#" heading becomes
// "**<title>**" without its indentation; any other line is returned unchanged.
QString rewriteLine(const QString& line);
// Lines split at line feeds ("\r\n" counts as one), rewritten, joined and parsed; when the parse
// fails, the text as given, unstyled.
InlineText render(const QString& text);

} // namespace AnswerMarkdown
