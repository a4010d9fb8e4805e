#pragma once

// Small PDFs written by hand, each holding one kind of text the PDF engine reads in ways of its own: the
// standard encodings' codes above ASCII and glyph names (ligatures among them), odd /ToUnicode maps,
// words drawn out of order, text inside right-to-left lines, pages without text, Type 3 and two-byte
// fonts, embedded font programs, forms, turned pages and text drawn twice. Header-only, for the tests
// that compare our search with QtPdf's.

#include "PdfFixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <algorithm>

namespace pdffixture {

// A file built object by object: pages with their content and resources, and whatever objects they
// refer to.
class PdfBuilder {
public:
    PdfBuilder() {
        m_objects.append(QByteArray()); // the catalog
        m_objects.append(QByteArray()); // the page tree
    }
    // Adds an object; gives a reference to it.
    QByteArray add(const QByteArray& body) {
        m_objects.append(body);
        return QByteArray::number(m_objects.size()) + " 0 R";
    }
    QByteArray stream(const QByteArray& data, const QByteArray& dict = {}) {
        return add("<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    }
    void page(const QByteArray& content, const QByteArray& resources, const QByteArray& extra = {}) {
        const QByteArray contents = stream(content);
        m_kids += add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                      " /Contents " + contents + ' ' + extra + " >>") +
                  ' ';
        ++m_pages;
    }
    QByteArray bytes(const QByteArray& catalogExtra = {}) {
        QList<QByteArray> objects = m_objects;
        objects[0] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
        objects[1] = "<< /Type /Pages /Kids [" + m_kids + "] /Count " + QByteArray::number(m_pages) + " >>";
        return pdfOf(objects);
    }

private:
    QList<QByteArray> m_objects;
    QByteArray m_kids;
    int m_pages = 0;
};

inline QByteArray widthsOf(int first, int last, int width) {
    QByteArray widths =
        "/FirstChar " + QByteArray::number(first) + " /LastChar " + QByteArray::number(last) + " /Widths [";
    for (int code = first; code <= last; ++code)
        widths += ' ' + QByteArray::number(width);
    return widths + " ]";
}

// A standard font in the given encoding (a name or a dictionary), with widths or without.
inline QByteArray standardFont(const QByteArray& baseFont, const QByteArray& encoding, bool widths = false) {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
           (encoding.isEmpty() ? QByteArray() : " /Encoding " + encoding) +
           (widths ? ' ' + widthsOf(32, 255, 500) : QByteArray()) + " >>";
}

inline QByteArray fontResources(const QByteArray& font, const QByteArray& more = {}) {
    return "<< /Font << /F1 " + font + " >> " + more + " >>";
}

inline QByteArray cmap(const QByteArray& entries) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n" +
           entries + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// Codes above ASCII of the three standard encodings, shown in fonts that name them.
inline QByteArray standardEncodingCodes() {
    PdfBuilder pdf;
    const QByteArray standard = pdf.add(standardFont("Times-Roman", "/StandardEncoding"));
    const QByteArray implicit = pdf.add(standardFont("Helvetica", {}));
    const QByteArray mac = pdf.add(standardFont("Helvetica", "/MacRomanEncoding"));
    const QByteArray win = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    pdf.page("BT /F1 12 Tf 72 700 Td (The \256le was \257ed; \251quoted\251 and \301grave\301) Tj "
             "0 -14 Td (e\256cient \256nal \257uctuations \252x\272 \261 \320 \365 \350) Tj ET",
             fontResources(standard));
    pdf.page("BT /F1 12 Tf 72 700 Td (o\256ce \257ow it's `q') Tj ET", fontResources(implicit));
    pdf.page("BT /F1 12 Tf 72 700 Td (\336le \337uctuations \325quoted\325 \322x\323 \321 \365\216) Tj ET",
             fontResources(mac));
    pdf.page("BT /F1 12 Tf 72 700 Td (caf\351 na\357ve \223quoted\224 \226 x\227y \205 fi\255le \240nb) Tj "
             "0 -14 Td (\200 \211 \215 \222s \237 \327 \377) Tj ET",
             fontResources(win));
    return pdf.bytes();
}

// /Differences names, through the glyph list: ligatures, quotes, names of Unicode values, variants,
// names the list does not hold.
inline QByteArray glyphNames() {
    PdfBuilder pdf;
    const QByteArray names =
        "[128 /fi /fl /ff /ffi /ffl /quotesingle /grave /uni0041 /u1E9E /Idotaccent /f_i /uni00660069 "
        "/a.sc /uni00e9 /T.alt /Aacute /dotlessi /Qacute /rupee /minus /nbspace /Kelvin /uniFB01 "
        "/germandbls]";
    const QByteArray win = pdf.add(standardFont(
        "Helvetica", "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + names + " >>",
        true));
    const QByteArray none = pdf.add(standardFont("Helvetica", "<< /Differences " + names + " >>"));
    const QByteArray content =
        "BT /F1 12 Tf 72 700 Td (\200le \201ow e\202ort o\203ce wa\204e \205q\205 \206g\206) Tj "
        "0 -14 Td (\207BC \210x \211STANBUL \212x \213x \214b \215c \216d \217e) Tj "
        "0 -14 Td (\220f \221g \222h \223i \224j \225k \226l \227sunami \230ss) Tj ET";
    pdf.page(content, fontResources(win));
    pdf.page(content, fontResources(none));
    return pdf.bytes();
}

// Names of the whole glyph list and names outside it (which the engine shows as the code itself): TeX's
// and music fonts' names, Zapf Dingbats names and numbers they skip, variants, ligatures spelled with
// "_" or in one "uni" name, names of right-to-left letters, and ".notdef"; at printable codes and above
// them, in a font reading WinAnsi below the names and in a symbolic one reading its own encoding.
inline QByteArray listedAndUnlistedNames() {
    PdfBuilder pdf;
    const QByteArray names =
        "[65 /verticalbar /noteheads.s2 /Bullet /circlecopyrt /a92 /a80 /f_i /exclammonospace /Acute "
        "/spacehackarabic /alef /afii57664 /slong /dotlessj /.notdef /uni0066 /u0067 /uniFB01 /uni00660069 "
        "/threeoldstyle /Asmall /perthousandzero /angbracketleft /arrowdblright /a112 /f.sc "
        "128 /noteheads.s0 /Bullet /a92 /alef /.notdef /verticalbar /ff /ffi /a80]";
    const QByteArray descriptor =
        pdf.add("<< /Type /FontDescriptor /FontName /CMSY10 /Flags 4 /FontBBox [0 -250 "
                "1000 750] /ItalicAngle 0 /Ascent 750 /Descent -250 /StemV 80 >>");
    const QByteArray win = pdf.add(standardFont(
        "Helvetica", "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + names + " >>",
        true));
    const QByteArray own =
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /CMSY10 /FontDescriptor " + descriptor +
                " /Encoding << /Differences " + names + " >> " + widthsOf(32, 255, 500) + " >>");
    for (const QByteArray& font : {win, own}) {
        pdf.page("BT /F1 12 Tf 72 700 Td (The ABCDE words FGHIJ and MN PQRS TUVW XYZ end) Tj ET",
                 fontResources(font));
        pdf.page("BT /F1 12 Tf 72 700 Td (right KL to left) Tj ET", fontResources(font));
        pdf.page("BT /F1 12 Tf 72 700 Td (not Odef here) Tj ET", fontResources(font));
        pdf.page("BT /F1 12 Tf 72 700 Td (high \200\201\202 codes \205e \206 \207e \210 end) Tj ET",
                 fontResources(font));
        pdf.page("BT /F1 12 Tf 72 700 Td (not \204 here) Tj ET", fontResources(font));
    }
    return pdf.bytes();
}

// Fonts reading their program's own encoding or tables: Type 1 fonts flagged symbolic, with no encoding
// or only differences (the engine shows printable codes as themselves or as the standard encoding's
// characters), and TrueType fonts flagged symbolic, not flagged at all or flagged nonsymbolic, whose
// differences and base encodings the engine reads only in the last case (or for WinAnsi and MacRoman
// without differences).
inline QByteArray ownEncodings() {
    PdfBuilder pdf;
    const auto font = [&pdf](const QByteArray& subtype, const QByteArray& name, int flags,
                             const QByteArray& encoding) {
        const QByteArray descriptor =
            pdf.add("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags) +
                    " /FontBBox [0 -250 1000 750] /ItalicAngle 0 /Ascent 750 /Descent -250 /StemV 80 >>");
        return pdf.add("<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + name + " /FontDescriptor " +
                       descriptor + (encoding.isEmpty() ? QByteArray() : " /Encoding " + encoding) + ' ' +
                       widthsOf(32, 255, 500) + " >>");
    };
    const QByteArray differences = "<< /Differences [12 /fi 65 /B /C 97 /b /c] >>";
    const QList<QByteArray> fonts = {
        font("Type1", "CMR10", 4, {}),
        font("Type1", "CMSY10", 4, differences),
        font("Type1", "CMMI10", 4, "/WinAnsiEncoding"),
        font("Type1", "CMTT10", 6, "<< /BaseEncoding /MacRomanEncoding >>"),
        font("TrueType", "Arial", 4, differences),
        font("TrueType", "Arial", 0, differences),
        font("TrueType", "Arial", 32, differences),
        font("TrueType", "Arial", 0, "/WinAnsiEncoding"),
        font("TrueType", "Arial", 0, "/StandardEncoding"),
        font("TrueType", "Arial", 32, "<< /BaseEncoding /StandardEncoding /Differences [128 /fi] >>"),
    };
    for (const QByteArray& f : fonts) {
        pdf.page("BT /F1 12 Tf 72 700 Td (The ABC abc 0123 {}|~ !#$%&*+,-./:;<=>?@[]^_ end) Tj "
                 "0 -14 Td (file \\\\ and \\(paren\\) \\\"q\\\") Tj ET",
                 fontResources(f));
        pdf.page("BT /F1 12 Tf 72 700 Td (the 'quoted' and `grave` words) Tj ET", fontResources(f));
        pdf.page("BT /F1 12 Tf 72 700 Td (the e\\014le of \\200\\226 x) Tj ET", fontResources(f));
    }
    return pdf.bytes();
}

// Two-byte fonts, for which the engine shows what /ToUnicode says: a map it reads as we do, and maps it
// reads otherwise (units parted by spaces, U+FFFF, a code mapped twice, a range running over a unit, a
// code given as a literal string, an empty value, a map built on another).
inline QByteArray toUnicodeMaps() {
    PdfBuilder pdf;
    const QByteArray descriptor =
        pdf.add("<< /Type /FontDescriptor /FontName /Sample /Flags 32 /FontBBox [0 -200 1000 800] "
                "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    const auto simpleFont = [&](const QByteArray& entries) {
        return pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor " + descriptor +
                       " /Encoding /WinAnsiEncoding " + widthsOf(32, 255, 500) + " /ToUnicode " +
                       pdf.stream(cmap(entries)) + " >>");
    };
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Office \001 file \002 a\003b \004 \005 \006 \007) Tj "
                               "0 -14 Td (\020\021\022\023 end) Tj ET";
    const QByteArray plain =
        simpleFont("3 beginbfchar <01> <00660069> <02> <0066006C> <03> <002D> endbfchar\n"
                   "1 beginbfrange <10> <13> <0061> endbfrange");
    pdf.page(content, fontResources(plain));
    const QByteArray spaced = simpleFont("2 beginbfchar <01> <0066 0069> <02> <0020006600200069> endbfchar");
    pdf.page(content, fontResources(spaced));
    const QByteArray ffff = simpleFont("2 beginbfchar <01> <FFFF> <02> <00660069> endbfchar");
    pdf.page(content, fontResources(ffff));
    const QByteArray twice = simpleFont("2 beginbfchar <01> <0078> <01> <0066> endbfchar");
    pdf.page(content, fontResources(twice));
    const QByteArray overflow = simpleFont("1 beginbfrange <10> <13> <0061FFFE> endbfrange");
    pdf.page(content, fontResources(overflow));
    const QByteArray literal = simpleFont("2 beginbfchar (\001) <0066> <02> (\000f) endbfchar");
    pdf.page(content, fontResources(literal));
    const QByteArray empty = simpleFont("2 beginbfchar <01> <> <02> <0066> endbfchar");
    pdf.page(content, fontResources(empty));
    const QByteArray based = simpleFont("/Adobe-Identity-UCS2 usecmap 1 beginbfchar <01> <0066> endbfchar");
    pdf.page(content, fontResources(based));
    const QByteArray lower = simpleFont("1 beginbfchar <01> <00660069> endbfchar 1 beginbfchar <0a> <0041> "
                                        "endbfchar 1 beginbfrange <10> <13> <0061> endbfrange");
    pdf.page(content, fontResources(lower));
    return pdf.bytes();
}

// The pages in a standard font with widths, then again in one without.
inline QByteArray inBothFonts(const QList<QByteArray>& contents) {
    PdfBuilder pdf;
    const QByteArray measured = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    const QByteArray unmeasured = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding"));
    for (const QByteArray& font : {measured, unmeasured})
        for (const QByteArray& content : contents)
            pdf.page(content, fontResources(font));
    return pdf.bytes();
}

// Words drawn in another order than they read: right to left, each placed by its own move or text
// object; words of a line drawn last; and plain lines for comparison. In fonts with and without widths.
inline QByteArray reorderedWords() {
    const QList<QByteArray> contents = {
        "BT /F1 12 Tf 130 700 Td (court) Tj ET BT /F1 12 Tf 72 700 Td (the) Tj ET "
        "BT /F1 12 Tf 160 700 Td (held) Tj ET",
        "BT /F1 12 Tf 200 700 Td (passed) Tj -60 0 Td (was) Tj -60 0 Td (order) Tj -30 0 Td (The) Tj ET",
        "BT /F1 12 Tf 72 700 Td (first line) Tj 0 -14 Td (second line) Tj ET "
        "BT /F1 12 Tf 72 712 Td (above) Tj ET BT /F1 12 Tf 40 700 Td (left) Tj ET",
        "BT /F1 12 Tf 72 700 Td (qom) Tj 30 0.5 Td (-) Tj -60 -0.5 Td (thesis) Tj ET",
        "BT /F1 12 Tf 72 700 Td (plain line of text) Tj 0 -14 Td (and another) Tj ET",
        "BT /F1 12 Tf 100 700 Td (   ) Tj ET BT /F1 12 Tf 72 700 Td (ab) Tj ET BT /F1 12 Tf 90 700 Td (cd) "
        "Tj ET",
    };
    return inBothFonts(contents);
}

// Objects of a line that the engine puts in another order than the content draws them: an object
// between two of its line, lines a little apart up or down (either side of how far apart the engine
// takes two objects to be on one line: half the wider of their facing characters, measured by the mean
// of the text's scales across and up), the line's rightmost object deciding, text in a form with a
// matrix of its own, risen text, an object of spaces alone, a word drawn in pieces right to left (as
// XeTeX draws a Latin word of a right-to-left document), an object between two drawn one after the
// other (the engine may see a space between them now) and objects starting at one place.
// In fonts with and without widths.
inline QByteArray reorderedLines() {
    PdfBuilder pdf;
    const QByteArray measured = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    const QByteArray unmeasured = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding"));
    const QList<QByteArray> contents = {
        "BT /F1 12 Tf 72 700 Td (the) Tj 100 0 Td (held) Tj -60 0 Td (court) Tj ET",
        "BT /F1 12 Tf 100 700 Td (alpha) Tj ET BT /F1 12 Tf 50 697.1 Td (beta) Tj ET "
        "BT /F1 12 Tf 100 680 Td (gamma) Tj ET BT /F1 12 Tf 50 676.9 Td (delta) Tj ET "
        "BT /F1 12 Tf 100 660 Td (kappa) Tj ET BT /F1 12 Tf 50 662.9 Td (omega) Tj ET",
        "BT /F1 12 Tf 300 700 Td (alpha) Tj ET BT /F1 12 Tf 100 702 Td (beta) Tj ET "
        "BT /F1 12 Tf 200 704.5 Td (gamma) Tj ET BT /F1 12 Tf 300 650 Td (delta) Tj ET "
        "BT /F1 12 Tf 100 652 Td (kappa) Tj ET BT /F1 12 Tf 200 650.5 Td (omega) Tj ET",
        "BT /F1 12 Tf 50 Tz 100 700 Td (alpha) Tj ET BT /F1 12 Tf 50 Tz 50 697.8 Td (beta) Tj ET "
        "BT /F1 12 Tf 50 Tz 100 680 Td (gamma) Tj ET BT /F1 12 Tf 50 Tz 50 677.7 Td (delta) Tj ET "
        "BT /F1 12 Tf 2 0 0 1 100 660 Tm (kappa) Tj ET BT /F1 12 Tf 2 0 0 1 20 655.6 Tm (omega) Tj ET "
        "BT /F1 12 Tf 2 0 0 1 100 640 Tm (sigma) Tj ET BT /F1 12 Tf 2 0 0 1 20 635.4 Tm (theta) Tj ET",
        "BT /F1 12 Tf 100 700 Td (alpha) Tj ET BT /F1 24 Tf 20 695 Td (beta) Tj ET "
        "BT /F1 12 Tf 100 640 Td (gamma) Tj ET BT /F1 24 Tf 20 633.9 Td (delta) Tj ET",
        "BT /F1 12 Tf 300 700 Td (alpha) Tj ET q 1 0 0 1 0 700 cm /Fm Do Q BT /F1 12 Tf 150 700 Td (beta) Tj "
        "ET",
        "BT /F1 12 Tf 100 700 Td (alpha) Tj ET BT /F1 12 Tf 3.5 Ts 50 700 Td (beta) Tj ET "
        "BT /F1 12 Tf 100 650 Td (gamma) Tj ET BT /F1 12 Tf 2.5 Ts 50 650 Td (delta) Tj ET",
        "BT /F1 12 Tf 100 700 Td (alpha) Tj ET BT /F1 12 Tf 50 700 Td (   ) Tj ET BT /F1 12 Tf 80 700 Td "
        "(beta) "
        "Tj ET BT /F1 12 Tf 150 700 Td ( ) Tj ET BT /F1 12 Tf 60 704 Td (gamma) Tj ET",
        "BT /F1 12 Tf 130 700 Td (thesis) Tj -6 0 Td (-) Tj -18 0 Td (qom) Tj ET",
        "BT /F1 12 Tf 104 702 Td (z) Tj ET BT /F1 12 Tf 100 700 Td (cd) Tj 12 0 Td (xy) Tj ET "
        "BT /F1 12 Tf 100 600 Td (zx) Tj ET",
        "BT /F1 12 Tf 100 700 Td (same) Tj ET BT /F1 12 Tf 100 700 Td (place) Tj ET",
    };
    for (const QByteArray& font : {measured, unmeasured}) {
        const QByteArray form = pdf.stream("BT /F1 12 Tf 10 0 Td (inform) Tj ET",
                                           "/Type /XObject /Subtype /Form /BBox [0 0 500 500] "
                                           "/Matrix [1 0 0 1 100 0] /Resources " +
                                               fontResources(font));
        for (const QByteArray& content : contents)
            pdf.page(content, fontResources(font, "/XObject << /Fm " + form + " >>"));
    }
    return pdf.bytes();
}

// Right-to-left text with Latin words and numbers inside its lines, in a font whose /ToUnicode gives
// Hebrew and Arabic letters; and a document that asks for right-to-left reading.
inline QByteArray rightToLeft(bool documentRightToLeft) {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " +
        widthsOf(32, 255, 500) + " /ToUnicode " +
        pdf.stream(cmap("4 beginbfchar <80> <05D0> <81> <05D1> <82> <0627> <83> <0644> endbfchar")) + " >>");
    pdf.page("BT /F1 12 Tf 72 700 Td (\200\201 qom-thesis \202\203 2024 the court) Tj ET",
             fontResources(font));
    pdf.page("BT /F1 12 Tf 300 700 Td (\200\201) Tj -100 0 Td (qom-thesis) Tj -60 0 Td (\202\203) Tj ET",
             fontResources(font));
    pdf.page("BT /F1 12 Tf 72 700 Td (the court held) Tj 0 -14 Td ((a) [b] order) Tj ET",
             fontResources(font));
    return pdf.bytes(documentRightToLeft ? "/ViewerPreferences << /Direction /R2L >>" : QByteArray());
}

// Pages whose text the engine reads in odd ways: a stream whose end keyword is damaged, a font that
// is not in the resources or whose reference leads nowhere, an encoding dictionary with junk in it, a
// page dictionary our parser reads only in part.
inline QByteArray unreadablePages() {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding"));
    pdf.page("BT /F1 12 Tf 72 700 Td (readable words) Tj ET", fontResources(font));
    pdf.page("BT /F9 12 Tf 72 700 Td (missing font words) Tj ET", fontResources(font));
    pdf.page("BT /F1 12 Tf 72 700 Td (dangling font words) Tj ET", fontResources("99 0 R"));
    const QByteArray junk = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                                    "<< junk 12 /Type /Encoding /Differences [65 /B] >> >>");
    pdf.page("BT /F1 12 Tf 72 700 Td (junk Encoding ABBA) Tj ET", fontResources(junk));
    pdf.page("BT /F1 12 Tf 72 700 Td (after damaged end) Tj ET", fontResources(font));
    pdf.page("BT /F1 12 Tf 72 700 Td (mangled page words) Tj ET", fontResources(font));
    // Junk among a font's widths (as a fuzzer found): the engine takes other widths, and drops glyphs
    // it then finds drawn over each other.
    const QByteArray junkWidths = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                                          "/WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" +
                                          QByteArray(" 500").repeated(60) +
                                          " \xa0"
                                          "00 \xcb\xcf\xcf" +
                                          QByteArray(" 500").repeated(33) + "] >>");
    pdf.page("BT /F1 12 Tf 72 700 Td [(ab) 0 (b) -0.1 (a) 0 (c)] TJ ET", fontResources(junkWidths));
    // A stray "<" in the resources (as a fuzzer found), which ends the page's dictionary early for us.
    pdf.page("BT /F1 12 Tf 72 700 Td (stray bracket words) Tj ET", "<< /Font <: /F1 " + font + " >> >>");
    QByteArray bytes = pdf.bytes();
    // The last page's dictionary: a parent number no object has, read by the engine all the same.
    bytes.replace(bytes.lastIndexOf("/Type /Page /Parent 2 0 R"), 25,
                  "/Type /Page /Parent 33333333333333333333332 0 R");
    // The last page's content stream: its end keyword misspelt.
    const qsizetype at = bytes.lastIndexOf("(after damaged end) Tj ET\nendstream");
    bytes.replace(at + 26, 9, "endstrem ");
    return bytes;
}

// A Type 3 font whose glyphs are drawn by the page itself, named by /Differences.
inline QByteArray typeThree() {
    PdfBuilder pdf;
    const QByteArray glyph = pdf.stream("500 0 0 0 400 600 d1 0 0 400 600 re f");
    const QByteArray font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a " +
        glyph + " /b " + glyph + " /c " + glyph + " /fi " + glyph +
        " >> "
        "/Encoding << /Type /Encoding /Differences [97 /a /b /c 200 /fi] >> /FirstChar 97 /LastChar 200 "
        "/Widths [500 500 500" +
        QByteArray(" 0").repeated(200 - 100) + " 500] /Resources << >> >>");
    pdf.page("BT /F1 12 Tf 72 700 Td (abc cab \310b) Tj 0 -14 Td (bca) Tj ET", fontResources(font));
    pdf.page("BT /F1 12 Tf 72 700 Td (abc) Tj ET BT /F1 12 Tf 50 700 Td (ca) Tj ET", fontResources(font));
    // Names other than the codes' own: the engine shows the codes.
    const QByteArray renamed = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a " +
        glyph + " /fi " + glyph + " /a33 " + glyph + " /quoteright " + glyph +
        " >> /Encoding << /Type /Encoding /Differences [97 /a 120 /fi /a33 /quoteright] >> /FirstChar 97 "
        "/LastChar 122 " +
        widthsOf(97, 122, 500).mid(widthsOf(97, 122, 500).indexOf("/Widths")) + " /Resources << >> >>");
    pdf.page("BT /F1 12 Tf 72 700 Td (axyz xa) Tj ET", fontResources(renamed));
    pdf.page("BT /F1 12 Tf 72 700 Td (xz ax) Tj ET", fontResources(renamed));
    return pdf.bytes();
}

// Text in forms: drawn once, twice at other places, scaled by the form's matrix, and a form in a form.
inline QByteArray forms() {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    const QByteArray inner =
        pdf.stream("BT /F1 10 Tf 0 0 Td (inner form text) Tj ET",
                   "/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources " + fontResources(font));
    const QByteArray form =
        pdf.stream("BT /F1 10 Tf 0 20 Td (form words here) Tj ET q 1 0 0 1 0 -20 cm /In Do Q",
                   "/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Matrix [2 0 0 2 0 0] /Resources " +
                       fontResources(font, "/XObject << /In " + inner + " >>"));
    const QByteArray resources = fontResources(font, "/XObject << /Fm " + form + " >>");
    pdf.page("BT /F1 12 Tf 72 700 Td (before the form) Tj ET q 1 0 0 1 72 600 cm /Fm Do Q "
             "BT /F1 12 Tf 72 500 Td (after the form) Tj ET",
             resources);
    pdf.page("q 1 0 0 1 72 600 cm /Fm Do Q q 1 0 0 1 72 400 cm /Fm Do Q BT /F1 12 Tf 40 640 Td (left) Tj ET",
             resources);
    return pdf.bytes();
}

// Turned pages and turned text.
inline QByteArray turned() {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    const QByteArray resources = fontResources(font);
    const QByteArray lines = "BT /F1 12 Tf 72 700 Td (the order was passed) Tj 0 -14 Td (on appeal) Tj ET";
    pdf.page(lines, resources, "/Rotate 90");
    pdf.page(lines, resources, "/Rotate 180");
    pdf.page("BT /F1 12 Tf 0 1 -1 0 300 300 Tm (turned words) Tj 0 -14 Td (next) Tj ET "
             "BT /F1 12 Tf 0.7 0.7 -0.7 0.7 100 100 Tm (slanted words) Tj ET "
             "BT /F1 12 Tf -1 0 0 -1 400 400 Tm (upside down) Tj ET",
             resources);
    pdf.page("BT /F1 12 Tf 0 1 -1 0 300 300 Tm (turned words) Tj ET", resources, "/Rotate 270");
    return pdf.bytes();
}

// Text drawn twice, as programs make text bold: whole objects at once or a little apart, single
// glyphs over themselves, and the same words in a column.
inline QByteArray drawnTwice() {
    const QList<QByteArray> contents = {
        "BT /F1 12 Tf 72 700 Td (x) Tj 8 0 Td (bold) Tj 0.3 0 Td (bold) Tj 30 0 Td (y) Tj ET",
        "BT /F1 12 Tf 72 700 Td (x) Tj ET BT /F1 12 Tf 80 700 Td (bold) Tj ET BT /F1 12 Tf 80 700 Td (bold) "
        "Tj ET "
        "BT /F1 12 Tf 110 700 Td (y) Tj ET",
        "BT /F1 12 Tf 72 700 Td [(ab) 0 (b) -0.1 (a) 0 (c)] TJ ET",
        "BT /F1 12 Tf 72 700 Td (abcd) Tj -24 0.2 Td (b) Tj 30 -0.2 Td (e) Tj ET",
        "BT /F1 12 Tf 72 700 Td (Rs.) Tj 0 -14 Td (Rs.) Tj 0 -14 Td (Rs.) Tj 40 28 Td (total) Tj ET",
    };
    return inBothFonts(contents);
}

// A page whose first character the engine cannot map (code 0 of a two-byte font), which makes QtPdf's
// page text come out byte-swapped, and pages of other odd kinds.
inline QByteArray unmappedFirstCode() {
    PdfBuilder pdf;
    const QByteArray descendant =
        pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /DW 500 /FontDescriptor " +
                pdf.add("<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 800] "
                        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>") +
                " >>");
    QByteArray entries =
        "1 beginbfrange <0041> <007A> <0041> endbfrange 1 beginbfchar <0020> <0020> endbfchar";
    const QByteArray font =
        pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [" +
                descendant + "] /ToUnicode " +
                pdf.stream(cmap(entries).replace("<00> <FF>", "<0000> <FFFF>")) + " >>");
    const QByteArray helvetica = pdf.add(standardFont("Helvetica", {}));
    pdf.page("BT /F1 12 Tf 72 700 Td <0000004700750069007400610072> Tj 0 -14 Td "
             "<006C0069006C00790070006F006E0064> Tj ET",
             fontResources(font));
    pdf.page("BT /F2 12 Tf 72 700 Td (Guitar lilypond) Tj ET",
             "<< /Font << /F1 " + font + " /F2 " + helvetica + " >> >>");
    return pdf.bytes();
}

// Lines written by Qt: an embedded two-byte font with /ToUnicode, ligatures, a line drawn twice.
inline QByteArray writtenByQt() {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
    painter.drawText(QPointF(40, 60), QStringLiteral("The office was affluent; flags flew at 10.30 a.m."));
    painter.drawText(QPointF(40, 80), QStringLiteral("Re-examination under s. 302(1)(a)"));
    painter.drawText(QPointF(40, 100), QStringLiteral("Bold words"));
    painter.drawText(QPointF(40.4, 100), QStringLiteral("Bold words"));
    writer.newPage();
    painter.drawText(QPointF(40, 60), QStringLiteral("Second page: the ORDER stands"));
    painter.drawText(QPointF(40, 80), QStringLiteral("fa\u00e7ade na\u00efve \u0130stanbul \u212Aelvin"));
    painter.end();
    return out.data();
}

// The same with its embedded font program damaged (as a fuzzer found): QtPdf's glyphs then have no
// boxes, and it passes over the objects of one glyph each.
inline QByteArray writtenByQtWithDamagedFont() {
    QByteArray bytes = writtenByQt();
    const qsizetype program = bytes.indexOf("stream\n", bytes.indexOf("/Length1"));
    if (program > 0)
        bytes.replace(program + 400, 9, "endstream");
    return bytes;
}

// Pages of lines in any characters: ASCII as itself, every other character (UTF-16 unit) shown by a code
// of its own above 0x7F that the font's /ToUnicode maps to it, in a font with widths. Lines placed one
// under the other as given (x, y, text).
struct UnicodeLine {
    double x = 72;
    double y = 700;
    QString text;
};
inline QByteArray unicodePages(const QList<QList<UnicodeLine>>& pages) {
    PdfBuilder pdf;
    QList<char16_t> mapped;
    QList<QByteArray> contents;
    for (const QList<UnicodeLine>& lines : pages) {
        QByteArray content;
        for (const UnicodeLine& line : lines) {
            QByteArray shown;
            for (QChar c : line.text) {
                if (c.unicode() < 0x80) {
                    if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\'))
                        shown += '\\';
                    shown += char(c.unicode());
                    continue;
                }
                qsizetype at = mapped.indexOf(c.unicode());
                if (at < 0) {
                    at = mapped.size();
                    mapped.append(c.unicode());
                }
                shown += char(0x80 + at);
            }
            content += "BT /F1 12 Tf " + QByteArray::number(line.x) + ' ' + QByteArray::number(line.y) +
                       " Td (" + shown + ") Tj ET\n";
        }
        contents.append(content);
    }
    QByteArray entries = QByteArray::number(mapped.size()) + " beginbfchar";
    for (qsizetype i = 0; i < mapped.size(); ++i)
        entries += " <" + QByteArray::number(0x80 + int(i), 16) + "> <" +
                   QByteArray::number(int(mapped[i]), 16).rightJustified(4, '0') + '>';
    entries += " endbfchar";
    const QByteArray font =
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " +
                widthsOf(32, 255, 500) +
                (mapped.isEmpty() ? QByteArray() : " /ToUnicode " + pdf.stream(cmap(entries))) + " >>");
    for (const QByteArray& content : contents)
        pdf.page(content, fontResources(font));
    return pdf.bytes();
}

// Letters outside ASCII, for needles that hold them: accented Latin in both cases, ß and its capital,
// the dotted capital I and the Kelvin sign (which lower to ASCII letters), ligatures, accents composed and
// decomposed, full-width letters, Greek, Cyrillic and Devanagari (whose letters the engine finds with
// blanks between), shown through /ToUnicode; and a page with a letter whose case tables differ.
inline QByteArray lettersBeyondAscii() {
    return unicodePages({
        {{72, 700, u"fa\u00e7ade FA\u00c7ADE Fa\u00e7ade na\u00efve NA\u00cfVE"_qs},
         {72, 686, u"Stra\u00dfe STRASSE STRA\u1e9eE stra\u00dfe"_qs},
         {72, 672, u"\u0130stanbul istanbul \u0131stanbul ISTANBUL \u212aelvin kelvin"_qs},
         {72, 658, u"\ufb01le \ufb02ow o\ufb03ce cafe\u0301 caf\u00e9 CAF\u00c9"_qs},
         {72, 644,
          u"\uff21\uff22\uff23 abc \uff41\uff42\uff43 \u03a3\u039f\u03a6\u0399\u0391\u03a3 \u03c3\u03bf\u03c6\u03af\u03b1\u03c2"_qs},
         {72, 630,
          u"\u0421\u0423\u0414 \u0441\u0443\u0434 \u015aR\u012a \u015ar\u012b \u015br\u012b \u01c4 \u01c5 \u01c6"_qs}},
        {{72, 700,
          u"\u0928\u094d\u092f\u093e\u092f\u093e\u0932\u092f \u0915\u093e \u0906\u0926\u0947\u0936"_qs},
         {72, 686, u"\u0936\u094d\u0930\u0940 \u0930\u093e\u092e \u0928 \u094d\u092f\u093e\u092f"_qs}},
        {{72, 700, u"fa\u00e7ade \u2c65 \u1c90 fa\u00e7ade"_qs}},
    });
}

// Phrases: words with one space and with two between, across a line's end, across a hyphen ending a
// line, words placed apart on one line, and a phrase repeated.
inline QByteArray phrases() {
    return unicodePages({
        {{72, 700, u"The order was passed on appeal; the order was"_qs},
         {72, 686, u"passed again. The court  held the court held"_qs},
         {72, 672, u"an or-"_qs},
         {72, 658, u"der was made, no fa\u00e7ade"_qs},
         {72, 644, u"order"_qs},
         {130, 644, u"was passed"_qs}},
        {{72, 700, u"order was order was passed"_qs}, {72, 686, u"the the court"_qs}},
    });
}

// Accented letters through the standard encodings' codes and /Differences names.
inline QByteArray accentedByName() {
    PdfBuilder pdf;
    const QByteArray win = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    const QByteArray named = pdf.add(standardFont(
        "Helvetica",
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /ccedilla /Ccedilla /eacute "
        "/Eacute /germandbls /idieresis /Scaron /scaron /Lslash /lslash] >>",
        true));
    pdf.page("BT /F1 12 Tf 72 700 Td (fa\347ade FA\307ADE caf\351 CAF\311 Stra\337e na\357ve NA\317VE) Tj ET",
             fontResources(win));
    pdf.page(
        "BT /F1 12 Tf 72 700 Td (fa\200ade FA\201ADE caf\202 CAF\203 Stra\204e na\205ve \206koda \207kODA "
        "\210\363d\274 \211\363d\274) Tj ET",
        fontResources(named));
    return pdf.bytes();
}

// Spaces the content shows oddly: of no width, narrowed or widened by word and character spacing, two
// together, a space drawn over the letter before it, a line ending in one.
inline QByteArray oddSpaces() {
    PdfBuilder pdf;
    QByteArray widths = "/FirstChar 32 /LastChar 126 /Widths [0";
    for (int code = 33; code <= 126; ++code)
        widths += " 500";
    const QByteArray zero = pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " + widths + "] >>");
    const QByteArray plain = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    pdf.page("BT /F1 12 Tf 72 700 Td (the order was passed) Tj ET", fontResources(zero));
    pdf.page("BT /F1 12 Tf 72 700 Td -5 Tw (the order was passed) Tj 0 -14 Td 0 Tw 3 Tc (the order was) Tj "
             "0 -14 Td 0 Tc 40 Tw (order was passed) Tj ET",
             fontResources(plain));
    pdf.page("BT /F1 12 Tf 72 700 Td (order  was) Tj 0 -14 Td [(order) 600 ( was)] TJ 0 -14 Td "
             "[(order ) 400 (was)] TJ 0 -14 Td (order ) Tj 0 -14 Td (was passed) Tj ET",
             fontResources(plain));
    return pdf.bytes();
}

// Qt's embedded TrueType program read as a simple font, flagged symbolic, not flagged or flagged
// nonsymbolic, with differences: the engine reads the names only in the last case, and otherwise shows
// what the program's own tables (or none) make of the codes.
inline QByteArray embeddedTrueTypeWithDifferences() {
    const QByteArray qt = writtenByQt();
    const qsizetype length1 = qt.indexOf("/Length1");
    const qsizetype from = qt.indexOf("stream\n", length1) + 7;
    const QByteArray program = qt.mid(from, qt.indexOf("\nendstream", from) - from);
    PdfBuilder pdf;
    const QByteArray file =
        pdf.stream(program, "/Length1 " + qt.mid(length1 + 9, qt.indexOf(' ', length1 + 9) - length1 - 9) +
                                " /Filter /FlateDecode");
    for (int flags : {4, 0, 32}) {
        const QByteArray descriptor =
            pdf.add("<< /Type /FontDescriptor /FontName /DejaVuSerif /Flags " + QByteArray::number(flags) +
                    " /FontBBox [-770 -347 2106 1110] /ItalicAngle 0 /Ascent 928 /Descent -236 /StemV 44 "
                    "/FontFile2 " +
                    file + " >>");
        const QByteArray font =
            pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSerif /FontDescriptor " + descriptor +
                    " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 97 /b /c] >> " +
                    widthsOf(32, 255, 500) + " >>");
        pdf.page("BT /F1 12 Tf 72 700 Td (The words here) Tj 0 -14 Td (stood 1, 2, 3; so!) Tj ET",
                 fontResources(font));
        pdf.page("BT /F1 12 Tf 72 700 Td (The ABC abc words) Tj 0 -14 Td (Bold Cab) Tj ET",
                 fontResources(font));
    }
    return pdf.bytes();
}

// The Type 1 cipher (the program's encrypted part: 55665; a charstring: 4330), after four bytes.
inline QByteArray type1Encrypted(const QByteArray& plain, quint16 key) {
    QByteArray out;
    quint16 r = key;
    for (char c : QByteArray(4, '\0') + plain) {
        const uchar cipher = uchar(uchar(c) ^ (r >> 8));
        r = quint16((cipher + r) * 52845u + 22719u);
        out += char(cipher);
    }
    return out;
}

// A number in a Type 1 charstring.
inline QByteArray type1Number(int v) {
    if (v >= -107 && v <= 107)
        return QByteArray(1, char(v + 139));
    if (v >= 108 && v <= 1131)
        return QByteArray(1, char((v - 108) / 256 + 247)) + char((v - 108) % 256);
    if (v <= -108 && v >= -1131)
        return QByteArray(1, char((-v - 108) / 256 + 251)) + char((-v - 108) % 256);
    return "\xff" + QByteArray::fromHex(QByteArray::number(quint32(v), 16).rightJustified(8, '0'));
}

// A glyph of a Type 1 program: a rectangle (in thousandths of the size) and an advance.
struct BoxGlyph {
    QByteArray name;
    int left = 50;
    int bottom = 0;
    int right = 450;
    int top = 400;
    int advance = 500;
    // An outline of its box, or none (a glyph without ink, like a space).
    QByteArray charString() const {
        QByteArray s = type1Number(0) + type1Number(advance) + '\x0d';
        if (right > left && top > bottom)
            s += type1Number(left) + type1Number(bottom) + '\x15' + type1Number(right - left) +
                 type1Number(0) + '\x05' + type1Number(0) + type1Number(top - bottom) + '\x05' +
                 type1Number(left - right) + type1Number(0) + '\x05' + '\x09';
        return s + '\x0e';
    }
};

// A Type 1 program (as a stream of `pdf`) holding these glyphs, its own encoding giving each code named.
inline QByteArray typeOneProgram(PdfBuilder& pdf, const QByteArray& fontName, const QList<BoxGlyph>& glyphs,
                                 const QList<QPair<int, QByteArray>>& encoding,
                                 const QByteArray& fontBox = "-200 -300 1200 1000") {
    QByteArray clear = "%!PS-AdobeFont-1.0: " + fontName + " 001.001\n11 dict begin\n/FontName /" + fontName +
                       " def\n/PaintType 0 def\n/FontType 1 def\n"
                       "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {" +
                       fontBox +
                       "} readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (const auto& [code, name] : encoding)
        clear += "dup " + QByteArray::number(code) + " /" + name + " put\n";
    clear += "readonly def\ncurrentdict end\ncurrentfile eexec\n";
    QByteArray privatePart =
        "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
        "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
        "/MinFeature{16 16}def\n/password 5839 def\n/BlueValues [] def\n"
        "2 index /CharStrings " +
        QByteArray::number(glyphs.size() + 1) + " dict dup begin\n";
    QList<BoxGlyph> all = {BoxGlyph{".notdef", 0, 0, 0, 0, 0}};
    all += glyphs;
    for (const BoxGlyph& glyph : all) {
        const QByteArray charString = type1Encrypted(glyph.charString(), 4330);
        privatePart +=
            "/" + glyph.name + " " + QByteArray::number(charString.size()) + " RD " + charString + " ND\n";
    }
    privatePart += "end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\n"
                   "mark currentfile closefile\n";
    const QByteArray encrypted = type1Encrypted(privatePart, 55665);
    const QByteArray trailer = QByteArray(64, '0').append('\n').repeated(8) + "cleartomark\n";
    return pdf.stream(clear + encrypted + trailer, "/Length1 " + QByteArray::number(clear.size()) +
                                                       " /Length2 " + QByteArray::number(encrypted.size()) +
                                                       " /Length3 " + QByteArray::number(trailer.size()));
}

// Codes and glyph names of a font in an encoding of its own, as TeX's are: ligatures below the printable
// codes, quotes at 0x27 and 0x60, names the standard encoding has elsewhere, one outside the glyph list,
// digits and letters.
inline QList<QPair<int, QByteArray>> ownEncodingNames() {
    QList<QPair<int, QByteArray>> encoding = {{11, "ff"},       {12, "fi"},           {13, "fl"},
                                              {14, "ffi"},      {16, "dotlessi"},     {26, "noteheads.s2"},
                                              {0x20, "space"},  {0x27, "quoteright"}, {0x2C, "comma"},
                                              {0x2D, "hyphen"}, {0x2E, "period"},     {0x60, "quoteleft"},
                                              {0x7B, "endash"}, {0xAE, "Ccedilla"},   {0xC9, "Eacute"}};
    static const char* const digits[] = {"zero", "one", "two",   "three", "four",
                                         "five", "six", "seven", "eight", "nine"};
    for (int d = 0; d < 10; ++d)
        encoding.append({'0' + d, digits[d]});
    for (char c = 'A'; c <= 'Z'; ++c) {
        encoding.append({c, QByteArray(1, c)});
        encoding.append({c + 32, QByteArray(1, char(c + 32))});
    }
    return encoding;
}

// An embedded Type 1 program in an encoding of its own, as TeX's fonts are (ligatures below the
// printable codes, quotes at 0x27 and 0x60, names the standard encoding has elsewhere), every glyph a
// square, one name of its encoding without a glyph: the engine shows a code of a glyph as the standard
// encoding's character or, where that has none, as the glyph's name reads, and any other code as itself.
// Flagged nonsymbolic, the same program reads in the standard encoding.
inline QByteArray embeddedTypeOne(int flags = 4) {
    QList<QPair<int, QByteArray>> encoding = ownEncodingNames();
    encoding += {{0, "rests.3"}, {15, "ffl"}, {0xDE, "ffi"}};
    // Every glyph a square, "ffl" none.
    QList<BoxGlyph> glyphs;
    for (const auto& [code, name] : encoding) {
        if (name != "ffl" && std::none_of(glyphs.begin(), glyphs.end(),
                                          [&](const BoxGlyph& glyph) { return glyph.name == name; }))
            glyphs.append({name});
    }
    PdfBuilder pdf;
    const QByteArray program = typeOneProgram(pdf, "ABCDEF+CMR10", glyphs, encoding, "0 0 500 500");
    const QByteArray font =
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMR10 " + widthsOf(0, 255, 500) +
                " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+CMR10 /Flags " +
                QByteArray::number(flags) +
                " /FontBBox [0 0 500 500] "
                "/ItalicAngle 0 /Ascent 500 /Descent 0 /StemV 50 /FontFile " +
                program + " >> >>");
    for (const char* content : {"(The \014le of e\013ect, \016 and \015ow d\020d) Tj",
                                "(it\047s \140quoted\047 \\\\ x ~ and \042q\042 z) Tj",
                                "(\256 \311 \032 \173 z) Tj", "(an \017 code) Tj", "(the \336 code) Tj",
                                // A code 0 the engine shows as no character: its text ends as many
                                // characters short (lilypond's music fonts).
                                "(abc \\000 def \\000) Tj 0 -14 Td (last words xyz) Tj"})
        pdf.page("BT /F1 12 Tf 72 700 Td " + QByteArray(content) + " ET", fontResources(font));
    return pdf.bytes();
}

// An embedded Type 1 font of glyphs of chosen boxes ("a" to "y" squares, a tall "b", a wide "W", a narrow
// "n" and an empty "z"), in its own encoding or with `encoding`, with the widths its glyphs advance by.
inline QByteArray boxedFont(PdfBuilder& pdf, const QByteArray& encoding = {}) {
    QList<BoxGlyph> glyphs = {
        {"space", 0, 0, 0, 0, 300}, {"period", 50, 0, 150, 100, 200}, {"W", 0, 0, 900, 600, 900}};
    glyphs.append({"char0"});
    QList<QPair<int, QByteArray>> codes = {{0x20, "space"}, {0x2E, "period"}, {'W', "W"}, {0, "char0"}};
    for (char c = 'a'; c <= 'z'; ++c) {
        BoxGlyph glyph{QByteArray(1, c)};
        if (c == 'b')
            glyph = {"b", 100, -200, 300, 700, 400};
        else if (c == 'n')
            glyph = {"n", 0, 0, 100, 100, 1000};
        else if (c == 'z')
            glyph = {"z", 0, 0, 0, 0, 500};
        glyphs.append(glyph);
        codes.append({c, glyph.name});
    }
    QByteArray widths = "/FirstChar 0 /LastChar 122 /Widths [";
    for (int code = 0; code <= 122; ++code) {
        int advance = 0;
        for (const BoxGlyph& glyph : glyphs) {
            if (codes.contains(QPair<int, QByteArray>(code, glyph.name)))
                advance = glyph.advance;
        }
        widths += QByteArray::number(advance) + ' ';
    }
    const QByteArray program = typeOneProgram(pdf, "BOXED", glyphs, codes);
    return pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /BOXED " + encoding + ' ' + widths +
        "] /FontDescriptor << /Type /FontDescriptor /FontName /BOXED /Flags 4 /FontBBox [0 -200 900 "
        "700] /ItalicAngle 0 /Ascent 700 /Descent -200 /StemV 50 /FontFile " +
        program + " >> >>");
}

// Objects drawn again near one another (as words drawn twice for boldness, a column of the same label
// or bullet in a table), in a font whose glyph boxes the engine measures them by: it drops an object
// repeating one of the last five when their boxes meet over half the earlier one's width and their
// starts lie close (across: 0.9 of the last character's width; up or down: an eighth of the size), and
// passes over an object whose glyphs have no width. "ab" at 20 is 15 wide, 18 high; its "b" 8 wide.
inline QByteArray drawnAgainNear() {
    PdfBuilder pdf;
    const QByteArray font = boxedFont(pdf);
    const QByteArray wide = boxedFont(pdf, "/Encoding << /Differences [97 /W] >>");
    const QByteArray resources = "<< /Font << /F1 " + font + " /F2 " + wide + " >> >>";
    for (const QByteArray& content : QList<QByteArray>{
             "BT /F1 20 Tf 100 600 Td (cab) Tj 3 0 Td (cab) Tj 0 -30 Td (lets) Tj ET",
             "BT /F1 20 Tf 100 600 Td (ab) Tj 3 2.4 Td (ab) Tj 0 -30 Td (ab) Tj 7.1 0 Td (ab) Tj ET",
             "BT /F1 20 Tf 100 600 Td (ab) Tj 3 6 Td (ab) Tj ET BT /F1 20 Tf 100 500 Td (ab) Tj 7.6 0 Td "
             "(ab) Tj "
             "ET",
             "BT /F1 10 Tf 100 600 Td (rs.) Tj 0 -14 Td (rs.) Tj 0 -14 Td (rs.) Tj 60 28 Td (total) Tj 0 -14 "
             "Td "
             "(total) Tj ET",
             "BT /F1 20 Tf 100 600 Td (a) Tj 0 0 Td /F2 20 Tf (a) Tj /F1 20 Tf 0 -40 Td (ok) Tj ET",
             "BT /F2 20 Tf 100 600 Td (a) Tj 0 0 Td /F1 20 Tf (a) Tj 0 -40 Td (ok) Tj ET",
             "BT /F1 20 Tf 100 600 Td (go) Tj 0 -30 Td (z) Tj 30 0 Td (zz) Tj 30 0 Td (so) Tj ET",
             "BT /F1 20 Tf 100 600 Td (ab) Tj (c) Tj 0 -30 Td (d) Tj 0 -30 Td (e) Tj 0 -30 Td (f) Tj 0 -30 "
             "Td (g) Tj 21 "
             "120 Td (c) Tj ET",
             "BT /F1 20 Tf 100 600 Td [(a) 0 (b)] TJ 3 0 Td (ab) Tj 0 -30 Td (ab) Tj 3 0 Td [(a) 0 (b)] TJ "
             "ET",
             "BT /F1 20 Tf 100 600 Td (ab) Tj 3 0 Td /F1 21 Tf (ab) Tj ET",
             "BT /F1 20 Tf 100 600 Td (n) Tj 5 0 Td (n) Tj 0 -30 Td (a) Tj 1 0 Td ( ) Tj 1 0 Td (a) Tj ET",
             "BT /F1 20 Tf 100 600 Td (ab) Tj 0 -30 Td (c) Tj (d) Tj (e) Tj (f) Tj (g) Tj 0 32 Td (ab) Tj ET",
             // A repeat dropped from a line whose objects are put in order: "go so", once.
             "BT /F1 20 Tf 200 600 Td (so) Tj -100 0 Td (go) Tj 103 0 Td (so) Tj 0 -30 Td (end) Tj ET",
         })
        pdf.page(content, resources);
    return pdf.bytes();
}

// Code 0 of a font in its own encoding, named outside the glyph list: the engine finds no character for it
// and keeps a mark, which cuts its text of the page short by as much at the end (the last word's letters
// are not found).
inline QByteArray unmappedControlCode() {
    PdfBuilder pdf;
    const QByteArray resources = "<< /Font << /F1 " + boxedFont(pdf) + " >> >>";
    pdf.page("BT /F1 20 Tf 100 600 Td (ab\\000cd) Tj 0 -30 Td (the end) Tj ET", resources);
    pdf.page("BT /F1 20 Tf 100 600 Td (\\000) Tj 0 -30 Td (\\000the) Tj 0 -30 Td (far end) Tj ET", resources);
    return pdf.bytes();
}

// The same with its program's clear text damaged (as a fuzzer found): the engine's library rejects the
// program, and the engine reads the codes through another font.
inline QByteArray embeddedTypeOneDamaged() {
    return embeddedTypeOne().replace("/FontBBox {0", "/Fon\x90\xbd\xbd\x90\x87\xdf\x84\xcf");
}

// Codes the standard encoding leaves undefined, which the engine shows as themselves: control
// characters, some of which (0x93, 0x94) it leaves out of its text, so that the letters either side meet.
inline QByteArray codesShownAsThemselves() {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(standardFont("Helvetica", "/StandardEncoding", true));
    pdf.page("BT /F1 10 Tf 72 700 Td (The \\223court\\224 held E\\223+ E\\224+) Tj 0 -14 Td (then x\\200y, "
             "E\\223+) Tj ET",
             fontResources(font));
    return pdf.bytes();
}

// Gaps within one text object, on both sides of where the engine makes up a space (at size 10, in
// thousandths of it): half the space's width where the font has a space no wider than a third of the
// size (space 250: 125; the lowest code of a space, 5, where two are), else a share of the glyph's own
// width (500: 100); the TJ adjustments and the character spacing, as the matrix scales them, less the
// least of them where character spacing is set and the object holds three items or more; an adjustment
// after a space passed over; a space outside the font's widths, as wide as its descriptor's
// /MissingWidth (or 0: none); two-byte codes, whose font without a space takes code 0's width (100: 50).
// Words of an object run together where no space is made ("that" "he"); each line starts a little
// further across, so that the engine takes none for a repeat of the one before.
inline QByteArray spacingWithinObjects() {
    PdfBuilder pdf;
    const auto widths = [](int first, int space, int zero) {
        QByteArray list = "/FirstChar " + QByteArray::number(first) + " /LastChar 126 /Widths [";
        for (int code = first; code <= 126; ++code)
            list += ' ' + QByteArray::number(code == 32 ? space : code == 0 ? zero : code == 5 ? 150 : 500);
        return list + " ]";
    };
    const auto helvetica = [&](const QByteArray& encoding, const QByteArray& widthList) {
        return pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding " + encoding + ' ' +
                       widthList + " >>");
    };
    const QByteArray narrowSpace = helvetica("/WinAnsiEncoding", widths(32, 250, 0));
    const QByteArray wideSpace = helvetica("/WinAnsiEncoding", widths(32, 500, 0));
    const QByteArray noSpace = helvetica("<< /Differences [32 /a] >>", widths(32, 250, 0));
    const QByteArray twoSpaces = helvetica("<< /Differences [5 /space] >>", widths(0, 250, 100));
    const QByteArray spaceNotGiven = helvetica("/WinAnsiEncoding", widths(33, 250, 0));
    const QByteArray spaceMissing =
        helvetica("/WinAnsiEncoding",
                  widths(33, 250, 0) +
                      " /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox "
                      "[0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                      "/StemV 80 /MissingWidth 150 >>");
    const QByteArray resources = "<< /Font << /F1 " + narrowSpace + " /F2 " + wideSpace + " /F3 " + noSpace +
                                 " /F4 " + twoSpaces + " /F5 " + spaceNotGiven + " /F6 " + spaceMissing +
                                 " >> >>";
    const auto lines = [](const QByteArray& start, int x, int y, const QList<QByteArray>& shown) {
        QByteArray content =
            "BT " + start + ' ' + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td ";
        for (const QByteArray& line : shown)
            content += "0 Tc " + line + " 10 -14 Td ";
        return content + "ET";
    };
    pdf.page(lines("/F1 10 Tf", 72, 700,
                   {"[(th) -124 (e)] TJ",
                    "[(th) -126 (e)] TJ",
                    "[(that) -124.9 (he)] TJ",
                    "[(that) -125.1 (he)] TJ",
                    "[(the) 300 (m)] TJ",
                    "[(th) -0.4 (e)] TJ",
                    "[(th) -0.6 (eir)] TJ",
                    "1.2 Tc (the) Tj",
                    "1.3 Tc (th) Tj",
                    "1.2 Tc (th) Tj",
                    "1.3 Tc [(th) -130 (e)] TJ",
                    "1.3 Tc [(th) -120 (e)] TJ",
                    "-0.5 Tc [(th) -180 (e)] TJ",
                    "-0.5 Tc [(th) -170 (e)] TJ",
                    "1.3 Tc [(t) -130 (he)] TJ",
                    "1.3 Tc [(t) 10 (he)] TJ",
                    "0.0031 Tc [(T)9.3(h)-1.4(e)7.5(s)-287.4(s)-1.4(he)] TJ",
                    "[(the ) -1000 (then)] TJ",
                    "[(th) -100 () -30 (e)] TJ",
                    "[(th) -100 () -20 (e)] TJ",
                    "0.0009 Tc [(th) -125.5 (e)] TJ"}),
             resources);
    pdf.page(lines("/F2 10 Tf", 72, 700, {"[(th) -99 (e)] TJ", "[(th) -101 (e)] TJ"}) +
                 lines("/F3 10 Tf", 72, 650, {"[(th) -99 (e)] TJ", "[(th) -101 (e)] TJ"}) +
                 lines("/F4 10 Tf", 72, 600, {"[(th) -74 (e)] TJ", "[(th) -76 (e)] TJ"}) +
                 lines("/F5 10 Tf", 72, 550,
                       {"[(th) -0.4 (e)] TJ", "[(th) -99 (e)] TJ", "[(th) -101 (e)] TJ",
                        "[(that) -200 (he)] TJ"}) +
                 lines("/F6 10 Tf", 72, 480, {"[(th) -74 (e)] TJ", "[(th) -76 (e)] TJ"}),
             resources);
    pdf.page(
        "2 0 0 2 0 0 cm " +
            lines("/F1 5 Tf", 36, 350,
                  {"[(th) -126 (e)] TJ", "[(th) -124 (e)] TJ", "0.63 Tc (th) Tj", "0.62 Tc (th) Tj"}) +
            " 0.5 0 0 0.5 0 0 cm 2 0 0 1 0 0 cm " +
            lines("/F1 10 Tf", 36, 600,
                  {"[(th) -126 (e)] TJ", "[(th) -124 (e)] TJ", "1.7 Tc (th) Tj", "1.6 Tc (th) Tj"}) +
            " 0.5 0 0 1 0 0 cm BT /F1 10 Tf 2 0 0 2 300 400 Tm [(th) -126 (e)] TJ 10 -14 Td 0.63 Tc (th) Tj "
            "10 -14 Td 1.26 Tc (th) Tj ET",
        resources);
    const QByteArray descendant =
        pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [0 [100] 32 [250]] /FontDescriptor " +
                pdf.add("<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 800] "
                        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>") +
                " >>");
    const auto twoByte = [&](const QByteArray& entries) {
        return pdf.add(
            "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [" +
            descendant + "] /ToUnicode " + pdf.stream(cmap(entries).replace("<00> <FF>", "<0000> <FFFF>")) +
            " >>");
    };
    const QByteArray letters = "1 beginbfrange <0061> <007A> <0061> endbfrange";
    pdf.page(lines("/F1 10 Tf", 72, 700, {"[<00740068> -49 <0065>] TJ", "[<00740068> -51 <0065>] TJ"}) +
                 lines("/F2 10 Tf", 72, 650, {"[<00740068> -124 <0065>] TJ", "[<00740068> -126 <0065>] TJ"}),
             "<< /Font << /F1 " + twoByte(letters) + " /F2 " +
                 twoByte(letters + " 1 beginbfchar <0020> <0020> endbfchar") + " >> >>");
    return pdf.bytes();
}

struct SearchFixture {
    const char* name;
    QByteArray bytes;
};

inline QList<SearchFixture> searchFixtures() {
    return {
        {"standard encodings' codes above ASCII", standardEncodingCodes()},
        {"glyph names", glyphNames()},
        {"names in and outside the glyph list", listedAndUnlistedNames()},
        {"fonts in their own encodings", ownEncodings()},
        {"embedded TrueType with differences", embeddedTrueTypeWithDifferences()},
        {"embedded Type 1 in its own encoding", embeddedTypeOne()},
        {"embedded Type 1 flagged nonsymbolic", embeddedTypeOne(32)},
        {"embedded Type 1, its program damaged", embeddedTypeOneDamaged()},
        {"embedded Type 1, a font matrix its library rejects",
         embeddedTypeOne().replace("/FontMatrix [0.001", "/FontMatrix [1.001")},
        {"drawn again near, by glyph boxes", drawnAgainNear()},
        {"unmapped control code", unmappedControlCode()},
        {"codes shown as themselves", codesShownAsThemselves()},
        {"ToUnicode maps", toUnicodeMaps()},
        {"reordered words", reorderedWords()},
        {"reordered lines", reorderedLines()},
        {"right to left", rightToLeft(false)},
        {"right to left document", rightToLeft(true)},
        {"unreadable pages", unreadablePages()},
        {"Type 3 font", typeThree()},
        {"forms", forms()},
        {"turned", turned()},
        {"drawn twice", drawnTwice()},
        {"unmapped first code", unmappedFirstCode()},
        {"written by Qt", writtenByQt()},
        {"written by Qt, its font damaged", writtenByQtWithDamagedFont()},
        {"letters beyond ASCII", lettersBeyondAscii()},
        {"phrases", phrases()},
        {"accented letters by name", accentedByName()},
        {"odd spaces", oddSpaces()},
        {"spacing within objects", spacingWithinObjects()},
    };
}

// Pages of lines in a font whose advances the file gives (an ordinary text page), with
// a word once, twice or three times a page ("order").
inline QByteArray ordersOnEveryPage(int pages) {
    PdfBuilder pdf;
    const QByteArray font = pdf.add(standardFont("Helvetica", "/WinAnsiEncoding", true));
    for (int page = 0; page < pages; ++page) {
        QByteArray content;
        for (int line = 0; line <= page % 3; ++line)
            content += "BT /F1 12 Tf 60 " + QByteArray::number(700 - 20 * line) + " Td (The order " +
                       QByteArray::number(page) + '.' + QByteArray::number(line) + " stands) Tj ET\n";
        pdf.page(content, fontResources(font));
    }
    return pdf.bytes();
}

} // namespace pdffixture
