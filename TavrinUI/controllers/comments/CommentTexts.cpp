#include "CommentTexts.h"

#include <QTextBoundaryFinder>

namespace CommentTexts {

QString firstGraphemes(const QString& text, int count, bool* cut) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++seen;
    }
    const bool wasCut = end < text.size();
    if (cut)
        *cut = wasCut;
    return wasCut ? text.left(end) : text;
}

bool sourceHasQuote(const WorkspaceAnchor& anchor) { return anchor.quoteExact && !anchor.quoteExact->isEmpty(); }

QString sourceLabel(const WorkspaceAnchor& anchor, const QList<LibraryDocument>& documents) {
    QString title = QStringLiteral("Document");
    for (const LibraryDocument& document : documents) {
        if (document.id == anchor.documentId) {
            title = document.title;
            break;
        }
    }
    if (!sourceHasQuote(anchor))
        return title + QStringLiteral(" · whole document");
    bool cut = false;
    QString quote = firstGraphemes(*anchor.quoteExact, sourceQuoteLength, &cut);
    if (cut)
        quote += QStringLiteral("…");
    return title + QStringLiteral(": “") + quote + QStringLiteral("”");
}

} // namespace CommentTexts
