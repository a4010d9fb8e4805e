#pragma once

#include "library/LibraryDocument.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QList>
#include <QString>

// Texts of the comment editor derived from the workspace.
namespace CommentTexts {

// At most this many characters, as the user sees them, of a source's quote.
inline constexpr int sourceQuoteLength = 32;

// The label of one source of a comment: "<title>: “<quote>”", the quote cut to its first 32
// characters (grapheme clusters, so an accented letter or an emoji is never split) followed by
// "…"; "<title> · whole document" when the anchor has no quote text. The title is the document's
// among `documents`, or "Document".
QString sourceLabel(const WorkspaceAnchor& anchor, const QList<LibraryDocument>& documents);

// Whether a source shows the quote mark (it has quote text) rather than the document mark.
bool sourceHasQuote(const WorkspaceAnchor& anchor);

// The first `count` grapheme clusters of `text`, and whether anything was cut.
QString firstGraphemes(const QString& text, int count, bool* cut = nullptr);

} // namespace CommentTexts
