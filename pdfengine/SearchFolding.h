#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// How a needle with letters outside ASCII is matched against a page's text for ruling the page out,
// coarser than the engine's own matching so that a page is never ruled out where the engine finds the
// needle. The engine (QtPdf) lowers every character of the text and of the needle one for one by
// Unicode's simple lowercase ("Ç" finds "ç", "ẞ" finds "ß", "İ" and the Kelvin sign find "i" and "k"; no
// "ß" finds "ss", no decomposed accent finds a precomposed one, no full-width letter an ASCII one),
// spells ligatures out in the text, matches a space of the needle to any run of spaces and line ends,
// and lets blanks stand between the needle's letters of most scripts beyond Latin-1 (a Devanagari word
// finds its letters with spaces between). Here every character becomes its key: its case
// folding after lowering its uppercase (which joins what the engine's lowering joins, and more: "ς"
// with "σ"); spaces, line ends, hyphens and characters the engine drops are left out on both sides, and
// a run of one key is kept once (a glyph drawn twice is one to the engine).
//
// Only characters whose case is the same in every table the engine may use are keyed: those of blocks
// whose case pairs have stood for decades, and characters of no case at all. A page holding any other
// letter has no folded text (only its ASCII form rules it out), and a needle's other characters split it
// into pieces that are each looked for on their own.
class SearchFolding {
public:
    // The page's text (as our reader read it) keyed, or nothing when a character's case is uncertain.
    static std::optional<QString> foldedText(QStringView text);
    // The needle's keyed pieces, each of which a page must hold to hold the needle: split where a
    // character's case is uncertain. Empty pieces are left out.
    static QStringList foldedPieces(QStringView needle);
    // The needle's runs of ASCII characters, in PdfTextReader::searchForm, each of which a page's search
    // form holds when the page holds the needle. Empty forms are left out.
    static QStringList asciiPieces(QStringView needle);
};
