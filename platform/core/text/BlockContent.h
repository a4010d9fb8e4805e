#pragma once

#include "ParagraphId.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <optional>

class QTextBlock;
class QTextCursor;

// A paragraph's text with its look, as a value: its characters in runs of one character format,
// its block format (which holds its identity, ParagraphIds) and the character format it has when
// empty. What an undo step keeps of a paragraph, and what two versions of one paragraph compare by.
//
// Two versions are the same when their letters and their looks are: a character's look is its
// weight (bold or not), slant and size, what the brief's RTF keeps; a format's other properties
// (the family a view types in, an identity) and the block format are carried but not compared, so
// that a paragraph read back from RTF is the same as the one typed.
struct BlockContent {
    struct Run {
        int length = 0;
        QTextCharFormat format;
    };

    QString text;
    QList<Run> runs;
    QTextBlockFormat blockFormat;
    QTextCharFormat blockCharFormat;

    bool operator==(const BlockContent& other) const;
    static bool sameLook(const QTextCharFormat& a, const QTextCharFormat& b);

    static BlockContent of(const QTextBlock& block);
    // A paragraph of plain text with the identity `id`.
    static BlockContent plain(const QString& text, ParagraphId id);
    // Whether the block holds the same as this (of(block) == *this, without making a copy of it).
    bool isHeldBy(const QTextBlock& block) const;

    // Makes the block, which holds `now`, hold this instead, editing only the stretch between what
    // the two share at their start and their end (so that cursors elsewhere in the paragraph stay
    // on their text). Returns the document position just after the stretch written.
    int replace(QTextCursor& cursor, const QTextBlock& block, const BlockContent& now) const;
    // Writes this into the empty block the cursor is in.
    void fill(QTextCursor& cursor) const;

    // The characters two versions share at their start and, of the rest, at their end (a character
    // is the same when its letter and its format are).
    struct Stretch {
        int prefix = 0;
        int suffix = 0;
    };
    static Stretch differing(const BlockContent& a, const BlockContent& b);

    // Both changes made to `base` (one that gave `ours`, one that gave `theirs`), when they touch
    // different characters and at most one of them changed the paragraph's own formats; nothing
    // when they collide.
    static std::optional<BlockContent> merge(const BlockContent& base, const BlockContent& ours,
                                             const BlockContent& theirs);
};
