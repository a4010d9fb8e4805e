#pragma once

#include <QString>

// Helpers the line-by-line Markdown rules share.
namespace LineText {

// Blanks and tabs: U+0009 and the Unicode space separators (line breaks are not among them).
bool isBlank(QChar c);
// text without its leading and trailing blanks and tabs.
QString trimBlanks(const QString& text);
// "\r\n" as "\n", so that text from any platform splits into the same lines.
QString normalizedLineEnds(QString text);

} // namespace LineText
