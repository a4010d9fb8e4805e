/*
 * Gives a code's glyph name in the standard, WinAnsi and MacRoman encodings. The standard one goes
 * through the CFF tables, from code to string number to string. The other two are built once, on
 * first use, into 256-slot tables. The ASCII list fills both from 0x20, and each encoding's own
 * list fills from 0x7F. Empty slots come back as null: those below 0x20 and those marked "-".
 */
#include "pdfengine/EncodingGlyphNames.h"

#include "pdfengine/CffStandardData.h"

#include <QByteArray>
#include <QList>
#include <array>

namespace {

// Code by code from 0x20, names apart ("-" for none): the printable ASCII codes, the same in both.
constexpr const char* asciiNames =
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright asterisk "
    "plus comma hyphen period slash zero one two three four five six seven eight nine colon semicolon "
    "less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft "
    "backslash bracketright asciicircum underscore grave a b c d e f g h i j k l m n o p q r s t u v w x "
    "y z braceleft bar braceright asciitilde";
// From 0x7F.
constexpr const char* winAnsiHigh =
    "bullet Euro bullet quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex "
    "perthousand Scaron guilsinglleft OE bullet Zcaron bullet bullet quoteleft quoteright quotedblleft "
    "quotedblright bullet endash emdash tilde trademark scaron guilsinglright oe bullet zcaron Ydieresis "
    "space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine "
    "guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior threesuperior acute "
    "mu paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf "
    "threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave "
    "Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute "
    "Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
    "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex "
    "edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis "
    "divide oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis";
// The leading "-" leaves 0x7F without a name here, where WinAnsi's list gives it "bullet".
constexpr const char* macRomanHigh =
    "- Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave acircumflex adieresis "
    "atilde aring ccedilla eacute egrave ecircumflex edieresis iacute igrave icircumflex idieresis "
    "ntilde oacute ograve ocircumflex odieresis otilde uacute ugrave ucircumflex udieresis dagger degree "
    "cent sterling section bullet paragraph germandbls registered copyright trademark acute dieresis "
    "notequal AE Oslash infinity plusminus lessequal greaterequal yen mu partialdiff summation product "
    "pi integral ordfeminine ordmasculine Omega ae oslash questiondown exclamdown logicalnot radical "
    "florin approxequal Delta guillemotleft guillemotright ellipsis space Agrave Atilde Otilde OE oe "
    "endash emdash quotedblleft quotedblright quoteleft quoteright divide lozenge ydieresis Ydieresis "
    "fraction currency guilsinglleft guilsinglright fi fl daggerdbl periodcentered quotesinglbase "
    "quotedblbase perthousand Acircumflex Ecircumflex Aacute Edieresis Egrave Iacute Icircumflex "
    "Idieresis Igrave Oacute Ocircumflex apple Ograve Uacute Ucircumflex Ugrave dotlessi circumflex "
    "tilde macron breve dotaccent ring cedilla hungarumlaut ogonek caron";

// Each slot holds an empty QByteArray where no list gives a name.
struct Names {
    std::array<QByteArray, 256> winAnsi;
    std::array<QByteArray, 256> macRoman;
};

// Splits the list on single spaces and stores word i at from + i. A "-" is skipped, so its slot
// stays empty. Example: fill(names, 0x7F, winAnsiHigh) puts "bullet" at 0x7F and "Euro" at 0x80.
void fill(std::array<QByteArray, 256>& names, int from, const char* listed) {
    const QList<QByteArray> words = QByteArray(listed).split(' ');
    // Words that would land at 256 or beyond are dropped rather than written past the table.
    for (qsizetype i = 0; i < words.size() && from + i < 256; ++i) {
        if (words[i] != "-")
            names[size_t(from + i)] = words[i];
    }
}

const Names& names() {
    // A function-local static is initialised once even when several threads call first, so every
    // caller shares these tables.
    static const Names tables = [] {
        Names made;
        fill(made.winAnsi, 0x20, asciiNames);
        // The calls do not overlap: the ASCII list's 95 names stop at 0x7E, just below where this
        // list starts.
        fill(made.winAnsi, 0x7F, winAnsiHigh);
        fill(made.macRoman, 0x20, asciiNames);
        fill(made.macRoman, 0x7F, macRomanHigh);
        return made;
    }();
    return tables;
}

// The pointer is into the static tables, so it stays valid for the rest of the program.
const char* nameIn(const QByteArray& name) {
    return name.isEmpty() ? nullptr : name.constData();
}

} // namespace

const char* standardGlyphName(uchar code) {
    // A string number of 0 means the code has no glyph; any other number indexes the standard
    // strings.
    const quint16 string = cffdata::standardEncoding[code];
    return string == 0 ? nullptr : cffdata::standardStrings[string];
}

// A uchar indexes the table directly, since 0 to 255 covers all 256 slots.
const char* winAnsiGlyphName(uchar code) {
    return nameIn(names().winAnsi[code]);
}

const char* macRomanGlyphName(uchar code) {
    return nameIn(names().macRoman[code]);
}
