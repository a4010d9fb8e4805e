#include "CommentTexts.h"

#include "text/Graphemes.h"

namespace CommentTexts {

QString firstGraphemes(const QString& text, int count, bool* cut) {
    const QString kept = Graphemes::left(text, count);
    if (cut)
        *cut = kept.size() < text.size();
    return kept;
}

bool sourceHasQuote(const WorkspaceAnchor& anchor) {
    return anchor.quoteExact && !anchor.quoteExact->isEmpty();
}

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
