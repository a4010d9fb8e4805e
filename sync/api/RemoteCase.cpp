#include "sync/api/RemoteCase.h"

#include <QStringList>

namespace {
// Collapses white space to single blanks and writes each word with an upper-case first letter and
// lower-case other letters.
QString collapsedAndCapitalised(const QString& text) {
    QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) {
        const int firstLength = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(firstLength).toUpper() + word.mid(firstLength).toLower();
    }
    return words.join(u' ');
}
} // namespace

QString RemoteCase::displayTitle() const {
    if (petitioner && !petitioner->isEmpty()) {
        QString title = collapsedAndCapitalised(*petitioner);
        if (respondent && !respondent->isEmpty())
            title += QStringLiteral(" v. ") + collapsedAndCapitalised(*respondent);
        return title;
    }
    if (name)
        return *name;
    if (cnr)
        return *cnr;
    return QStringLiteral("Case %1").arg(id);
}
