/*
 * Trims tabs and Unicode space separators from both ends of a line, and turns each "\r\n" pair
 * into a single "\n" while leaving a lone "\r" as it is.
 */
#include "LineText.h"

namespace LineText {

bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // The end scan stops at `begin`, so an all-blank string comes out empty.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString normalizedLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace LineText
