#pragma once

#include <QFont>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

// The brief's formatting commands and Return rules, on a text document and the editor's cursor.
// The caller's editor applies the cursor that comes back and tells its owner about the change.
// "Typing" is the format the next typed characters get (the editor's current character format).
namespace BriefTextEditing {

// Return typed with `cursor` (its selection is what the line break replaces). In a paragraph that
// does not begin with a number prefix it returns false: the editor inserts its own line break. In
// a numbered paragraph with nothing after its prefix, the prefix is removed; otherwise the
// selection becomes a paragraph break followed by the next number ("n+1. "). The cursor then
// stands where typing goes on. Numbers below are never renumbered.
bool applyReturn(QTextCursor& cursor, const QTextCharFormat& typing);

// Gives the paragraph holding the selection's start the number after the nearest numbered
// paragraph above it (1 when there is none); a paragraph that is already numbered keeps its number.
// The selection collapses to its former start, moved past the prefix. Returns whether text changed.
bool numberParagraph(QTextCursor& cursor, const QTextCharFormat& typing);

bool isBold(const QTextCharFormat& format);

// Bold for the whole selection unless all of it is bold already, in which case regular. Returns
// whether the selection was not empty.
bool toggleBold(QTextCursor& selection);

// The typing format with its boldness reversed.
QTextCharFormat toggledBold(QTextCharFormat typing);

// `format` in `font` (family, size, slant), keeping its own boldness.
QTextCharFormat inFont(QTextCharFormat format, const QFont& font);

// Every run, and the style of every empty paragraph, in `font` with the run's own boldness: other
// families and slants are dropped.
void setFont(QTextDocument& document, const QFont& font);

} // namespace BriefTextEditing
