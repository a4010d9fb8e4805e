#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Which needles a page's text cannot hold under QtPdf's search, told by a key coarser than the search's
// own matching, so that a page is never ruled out where the search finds the needle.
//
// QtPdf's search (its engine's) lowers every character of the page's text and of the needle one for
// one by Unicode's simple lowercase ("Ç" finds "ç", "ẞ" finds "ß", "İ" and the Kelvin sign find "i" and
// "k"; no "ß" finds "ss", no decomposed accent a precomposed one, no full-width letter an ASCII one). It
// splits the needle into words at its spaces, and into single letters of most scripts beyond Latin-1,
// and finds them in order with only spaces, line ends and no-break spaces between (a run of them for a
// space of the needle; none or some between the letters); but after a space at the needle's start it
// finds the words in order with anything between. So wherever it finds the needle, the page's text
// without those blanks, each character keyed, holds the needle without its spaces, keyed the same (or
// each of its words, for a needle starting with a space).
//
// A character's key is its case folding after lowering its uppercase, which joins what the engine's
// lowering joins, and more ("ς" with "σ"); ligatures are spelled out. That holds only for characters
// whose case is the same in every table the engine may use: those of blocks whose case pairs have stood
// for decades, and characters of no case at all. Any other character of a page's text becomes a mark
// no key equals, and one of a needle splits it into pieces that are each looked for on their own.
class SearchFolding {
public:
    // What an uncertain character of a page's text becomes (a run of them becomes one).
    static constexpr char16_t kUncertain = 0xFFFF;
    // The page's text keyed, without blanks.
    static QString keyedText(QStringView text);
    // The needle's keyed pieces, each of which the keyed text of a page holds wherever QtPdf's search
    // finds the needle there: split where a character's case is uncertain. Empty pieces are left out
    // (a needle of blanks alone has none and rules nothing out).
    static QStringList neededPieces(QStringView needle);
    // Whether a character's key is its own (not kUncertain).
    static bool isCertainCase(char16_t c);
};
