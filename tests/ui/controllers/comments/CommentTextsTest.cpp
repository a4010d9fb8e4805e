/*
 * Tests CommentTexts::sourceLabel and sourceHasQuote. A label is the document's title taken from
 * the given list, or "Document" when the id is not in it. The title is followed either by the
 * quote, cut to 32 user-perceived characters with an ellipsis, or by "· whole document" when the
 * anchor has no quote text. The cases are table-driven, and each failure names its case.
 */
#include "comments/CommentTexts.h"

#include <gtest/gtest.h>

namespace {

// Concatenates piece the given number of times, so a case can count whole characters rather than
// code units; zero or fewer times gives an empty string.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The limit counts grapheme clusters, so a letter plus combining accent, a joined emoji or a
// Devanagari conjunct each counts as one. Thirty-three of them keep 32 whole clusters and gain
// "…", while exactly 32 stay uncut with no ellipsis.
TEST(CommentSourceLabel, CutsTheQuoteAfter32CharactersAsTheUserSeesThem) {
    const QUuid documentId = QUuid::createUuid();
    const QList<LibraryDocument> documents{
        LibraryDocument{.id = documentId, .title = QStringLiteral("Rao v. State")}};
    const QString accented = QStringLiteral("e\u0301");       // é as a letter and a combining accent
    const QString family = QStringLiteral("👨\u200D👩\u200D👧"); // one emoji made of five code points
    struct Case {
        const char* name;
        QString quote;
        QString shown;
    } cases[] = {
        {"exactly 32 plain", repeated(QStringLiteral("a"), 32), repeated(QStringLiteral("a"), 32)},
        {"33 plain", repeated(QStringLiteral("a"), 33),
         repeated(QStringLiteral("a"), 32) + QStringLiteral("…")},
        {"32 combined letters stay whole", repeated(accented, 32), repeated(accented, 32)},
        {"33 combined letters keep their accents", repeated(accented, 33),
         repeated(accented, 32) + QStringLiteral("…")},
        {"33 joined emoji are never split", repeated(family, 33), repeated(family, 32) + QStringLiteral("…")},
        {"Devanagari clusters", repeated(QStringLiteral("क्ष"), 33),
         repeated(QStringLiteral("क्ष"), 32) + QStringLiteral("…")},
    };
    // All cases share one known document, so any difference in the label comes from the quote
    // alone, which is wrapped in curly quotes after "Rao v. State: ".
    for (const Case& c : cases) {
        const WorkspaceAnchor anchor{.documentId = documentId, .quoteExact = c.quote};
        EXPECT_EQ(CommentTexts::sourceLabel(anchor, documents),
                  QStringLiteral("Rao v. State: “") + c.shown + QStringLiteral("”"))
            << c.name;
    }
}

// An anchor with only a document id and one with a page and quads but an empty quote both read as
// the whole document, so this wording depends on quote text alone, not on position.
TEST(CommentSourceLabel, WithoutQuoteTextReadsAsTheWholeDocument) {
    const QUuid known = QUuid::createUuid();
    const QList<LibraryDocument> documents{
        LibraryDocument{.id = known, .title = QStringLiteral("Bail order")}};
    struct Case {
        const char* name;
        WorkspaceAnchor anchor;
        QString label;
    } cases[] = {
        {"whole document", WorkspaceAnchor{.documentId = known},
         QStringLiteral("Bail order · whole document")},
        {"empty quote with quads",
         WorkspaceAnchor{.documentId = known,
                         .pageIndex = 3,
                         .quads = {WorkspaceAnchor::quad({10, 10, 50, 12})},
                         .quoteExact = QString()},
         QStringLiteral("Bail order · whole document")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommentTexts::sourceLabel(c.anchor, documents), c.label) << c.name;
        EXPECT_FALSE(CommentTexts::sourceHasQuote(c.anchor)) << c.name;
    }
}

// With an empty document list no title can be found, so the label falls back to "Document" and
// still shows the quote.
TEST(CommentSourceLabel, ADocumentNotAmongTheDocumentsIsTitledDocument) {
    const WorkspaceAnchor anchor{.documentId = QUuid::createUuid(), .quoteExact = QStringLiteral("bail")};
    EXPECT_EQ(CommentTexts::sourceLabel(anchor, {}), QStringLiteral("Document: “bail”"));
}

} // namespace
