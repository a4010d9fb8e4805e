/*
 * Bounds a search before it becomes a full-text query: distinct counts only case-folded distinct
 * words, and refuses with the shared sentence when the text or those words pass their limits.
 */
#include "SearchTerms.h"

#include <QSet>

namespace standin {

std::variant<QStringList, QString> SearchTerms::distinct(const QString& text, const QStringList& words) {
    if (text.size() > kMaxChars)
        return tooLong();
    QSet<QString> seen;
    QStringList kept;
    for (const QString& word : words) {
        const QString folded = word.toCaseFolded();
        if (seen.contains(folded))
            continue;
        // Checked only before adding a new distinct word, so a 17th one refuses while repeats of
        // kept words never do.
        if (kept.size() == kMaxWords)
            return tooLong();
        seen.insert(folded);
        kept.append(word);
    }
    return kept;
}

QString SearchTerms::tooLong() {
    return QStringLiteral("Shorten the search to at most %1 characters and %2 different words.")
        .arg(kMaxChars)
        .arg(kMaxWords);
}

QString SearchTerms::tookTooLong() {
    return QStringLiteral("The search took too long. Try fewer or longer words.");
}

} // namespace standin
