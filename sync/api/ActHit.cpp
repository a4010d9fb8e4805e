/*
 * Builds the display text of a statute hit and the key that matches a hit's section number against
 * the sections of an opened Act. jurisdictionLabel and citation read the hit's optional fields and
 * leave out any that are absent or empty. citation takes the year as the first four grapheme
 * clusters of the enactment date, through leadingCharacters. normalizedSectionNumber trims
 * horizontal space only, then keeps the leading number with a short letter suffix.
 */
#include "sync/api/ActHit.h"

#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

// A tab counts as horizontal space along with the Unicode space separators; line breaks do not, so
// they are never trimmed.
bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start).unicode()))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(start, end - start);
}

bool presentAndNotEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

QString leadingCharacters(const QString& text, int count) {
    // The count is in grapheme clusters, so a combining mark or surrogate pair is never cut. For
    // example, "1860-10-06" with count 4 stops at boundary 4 and gives "1860". A text shorter than
    // count runs out of boundaries (-1) and comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

QString ActHit::jurisdictionLabel() const {
    // A missing type, or any type that is not "STATE" in some case, is shown as Central.
    if (actType.value_or(QString()).toUpper() != QLatin1String("STATE"))
        return QStringLiteral("Central");
    if (presentAndNotEmpty(stateName))
        return QStringLiteral("State · ") + *stateName;
    return QStringLiteral("State");
}

QString ActHit::citation() const {
    QStringList parts;
    if (presentAndNotEmpty(sectionNo))
        parts << QStringLiteral("s. ") + *sectionNo;
    parts << actTitle;
    // For example, actNumber "45" and enactmentDate "1860-10-06" add "(Act No. 45 of 1860)".
    if (presentAndNotEmpty(actNumber) && enactmentDate)
        parts << QStringLiteral("(Act No. %1 of %2)").arg(*actNumber, leadingCharacters(*enactmentDate, 4));
    return parts.join(QStringLiteral(", "));
}

QString normalizedSectionNumber(const std::optional<QString>& sectionNo) {
    const QString trimmed = trimmedHorizontally(sectionNo.value_or(QString()));
    QList<char32_t> key;
    for (const char32_t c : QStringView(trimmed).toUcs4()) {
        if (QChar::isNumber(c)) {
            key.append(c);
            continue;
        }
        const bool lastIsNumeric = !key.isEmpty() && QChar::isNumber(key.last());
        // A letter is kept only directly after a number, and only while the key has fewer than
        // five characters. So "12ab" gives "12A", "1234a" gives "1234A" and "12345a" gives
        // "12345". Numbers themselves are never limited.
        if (QChar::isLetter(c) && lastIsNumeric && key.size() < 5) {
            key.append(c);
            continue;
        }
        break;
    }
    // A text with no leading number keeps its own letters, lower-cased; for example, " Schedule "
    // gives "schedule".
    if (key.isEmpty())
        return trimmed.toLower();
    return QString::fromUcs4(key.constData(), key.size()).toUpper();
}
