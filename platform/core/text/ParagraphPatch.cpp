/*
 * Collects paragraph edits keyed by the block number they name, then applies them to a
 * QTextDocument in descending block order so that blocks not yet reached keep their numbers. For
 * each block, the insertions after it run first, then its replacement, then its removal. The -1
 * key, which holds insertions before the first block, comes last.
 */
#include "ParagraphPatch.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <climits>

void ParagraphPatch::replace(int block, BlockContent now, BlockContent next) {
    m_edits[block].replaced = std::pair(std::move(now), std::move(next));
}

void ParagraphPatch::remove(int block) {
    m_edits[block].removed = true;
}

void ParagraphPatch::insert(int after, BlockContent paragraph) {
    // Numbers below -1 also mean before the first block, and appending keeps the insertions at one
    // place in call order.
    m_edits[std::max(after, -1)].inserted.append(std::move(paragraph));
}

void ParagraphPatch::apply(QTextDocument& document) const {
    if (m_edits.empty())
        return;
    QTextCursor cursor(&document);
    // Every paragraph was removed and one empty block is left: the first inserted one fills it.
    bool emptied = false;
    int previous = INT_MIN;
    // Reverse map order edits higher numbers first. The -1 key sorts lowest, so it runs after
    // block 0, whose removal as the only block may already have set emptied.
    for (auto it = m_edits.rbegin(); it != m_edits.rend(); ++it) {
        const int number = it->first;
        const Edits& edits = it->second;
        // One edit per stretch of neighbouring paragraphs: each reports only the paragraphs it
        // touched (two changes far apart are not one change of everything between them).
        if (previous != INT_MIN && number != previous - 1) {
            cursor.endEditBlock();
            cursor.beginEditBlock();
        } else if (previous == INT_MIN) {
            cursor.beginEditBlock();
        }
        previous = number;
        // Splitting at position 0 with the first block's formats leaves an empty block 0, while
        // the old first paragraph, now block 1, keeps its format. The first inserted paragraph
        // then fills block 0.
        if (number < 0) {
            cursor.setPosition(0);
            if (!emptied) {
                const QTextBlock first = document.begin();
                cursor.insertBlock(first.blockFormat(), first.charFormat());
                cursor.setPosition(0);
            }
            for (qsizetype i = 0; i < edits.inserted.size(); ++i) {
                if (i > 0)
                    cursor.insertBlock();
                edits.inserted[i].fill(cursor);
            }
            continue;
        }
        QTextBlock block = document.findBlockByNumber(number);
        if (!block.isValid())
            continue;
        if (!edits.inserted.isEmpty()) {
            // The cursor sits just before the block separator, so each insertBlock opens a block
            // right after the previous one and the paragraphs land in call order.
            cursor.setPosition(block.position() + block.length() - 1);
            for (const BlockContent& paragraph : edits.inserted) {
                cursor.insertBlock();
                paragraph.fill(cursor);
            }
            block = document.findBlockByNumber(number);
        }
        if (edits.replaced)
            edits.replaced->second.replace(cursor, block, edits.replaced->first);
        if (!edits.removed)
            continue;
        // Selecting from the end of the previous block to the end of this one removes this block's
        // text and the break before it; the previous block's format stays.
        if (const QTextBlock previous = block.previous(); previous.isValid()) {
            cursor.setPosition(previous.position() + previous.length() - 1);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (const QTextBlock next = block.next(); next.isValid()) {
            // Removing the first block's break leaves its format on the text of the block after it.
            const QTextBlockFormat format = next.blockFormat();
            const QTextCharFormat charFormat = next.charFormat();
            cursor.setPosition(0);
            cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(charFormat);
        } else {
            cursor.setPosition(0);
            cursor.setPosition(block.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            emptied = true;
        }
    }
    cursor.endEditBlock();
}
