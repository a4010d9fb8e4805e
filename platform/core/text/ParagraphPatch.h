#pragma once

#include "BlockContent.h"

#include <QList>
#include <map>
#include <optional>

class QTextDocument;

// Paragraph edits of one document: paragraphs replaced, removed and inserted, each named by its
// block number before the edits. They run from the end of the document towards its start, so that
// every number stays true while they run, one document edit for each stretch of neighbouring
// paragraphs they touch. A paragraph inserted or
// replaced gets the block format its content carries (its identity with it), so a
// ParagraphIdKeeper's carrying() keeps the identities given here.
class ParagraphPatch {
public:
    // The block, which holds `now`, is to hold `next`; only the stretch that differs is written.
    void replace(int block, BlockContent now, BlockContent next);
    void remove(int block);
    // A new paragraph after the block (-1: before the first), after those inserted there before.
    void insert(int after, BlockContent paragraph);

    bool isEmpty() const { return m_edits.empty(); }
    void apply(QTextDocument& document) const;

private:
    struct Edits {
        QList<BlockContent> inserted;
        std::optional<std::pair<BlockContent, BlockContent>> replaced;
        bool removed = false;
    };
    std::map<int, Edits> m_edits;
};
