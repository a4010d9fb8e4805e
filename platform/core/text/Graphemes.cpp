/*
 * Each function walks a QTextBoundaryFinder over grapheme boundaries: count tallies them, left
 * stops after the requested number, and cutWithEllipsis combines both.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

qsizetype count(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters;
}

QString left(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    // A count of zero or less leaves end at 0, so the result is empty.
    return end < text.size() ? text.left(end) : text;
}

QString cutWithEllipsis(const QString& text, qsizetype limit) {
    if (limit < 1 || count(text) < limit)
        return text;
    // With limit 3, "abcd" becomes "ab…": three characters in all.
    return left(text, limit - 1) + QStringLiteral("\u2026");
}

} // namespace Graphemes
