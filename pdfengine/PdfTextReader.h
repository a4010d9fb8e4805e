#pragma once

#include "pdfengine/FontProgram.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

class PdfFileObjects;
struct PdfValue;

// Reads the characters a page's content shows straight from the file's objects, without the PDF
// engine and its process-wide lock: a tenth of the engine's cost, and enough to tell which pages cannot
// hold a word.
//
// The rule it keeps: it answers for a page only when every character the engine (QtPdf) could show
// there is known to it, in the engine's order; anything else is "not sure" (nothing), and the page goes
// to the engine. A wrong "no hit" is a defect, a "not sure" only costs time. So every code is read the
// way the engine reads it (its encodings, its glyph list, its way with /ToUnicode maps) or not at all,
// and a page is not answered where the engine may put characters in an order not followed here (objects
// of a line whose order or line it cannot be told, right-to-left text, a document read right to left,
// turned pages), drop some of them (text drawn again over itself, where the glyph boxes it measures
// objects by are not known), show text we do not read (/ActualText, fonts and maps we cannot read
// exactly, filters other than Flate, text at no size, vertical writing) or read a stream otherwise (a
// length not confirmed by its end keyword).
//
// Characters come in the engine's order (the content's, but for the objects of a line, which go in order
// of where they start across), without the spaces and line ends the engine makes up. Bounded in
// decoded bytes, operators and nesting per page. Not safe to use from two threads at once (two readers
// may share the file's objects, though).
class PdfTextReader {
public:
    // The bytes must outlive the reader.
    explicit PdfTextReader(QByteArrayView bytes);
    // A reader of objects read already, which other readers may share (each on a thread of its own):
    // no page tree read again.
    explicit PdfTextReader(std::shared_ptr<PdfFileObjects> objects);
    ~PdfTextReader();

    // The pages of the file's page tree; 0 when it does not read.
    int pageCount() const;
    // The page's characters in the engine's order, or nothing when this reader cannot be sure to see every
    // character the engine sees there.
    std::optional<QString> text(int page);

    struct PageText {
        QString text;
        // Only when the page's layout was followed closely enough to count as the engine counts: the text
        // lower-cased, with a break wherever the engine may read characters apart (a move, a space, a gap
        // within one object it may or may not take for a space) or see more than we do; a space the
        // content shows is kept as a space, one the engine surely makes up within an object as a tab.
        QString countForm;
        bool countable = false;
    };
    std::optional<PageText> read(int page);

    // How many times the engine's search finds a needle in a page's count form, or nothing when that
    // cannot be told from it: only needles of letters and digits, with single marks between them, are
    // counted, and only when the occurrences within unbroken text are all there are across breaks; a
    // phrase of such words, only when every occurrence of its letters shows its words whole with one
    // space of the content between them.
    static std::optional<int> count(QStringView countForm, QStringView needle);
    static bool isCountable(QStringView needle);

    // Text in the form a search compares, built so that whenever the engine's text of a page holds an
    // ASCII needle (ignoring case, across spaces and line ends), the form of the page holds the form of
    // the needle: lower-case ASCII, with spaces, control characters, hyphens and every other non-ASCII
    // character left out (an ASCII needle can match none of them), ligatures spelled out as the engine
    // does, and each run of one character kept once (a glyph drawn twice for boldness is one glyph to
    // the engine).
    static QString searchForm(QStringView text);

    struct Font; // how one font's codes read as characters

private:
    struct Content;
    const Font& font(const PdfValue* dict);
    // A code's glyph box in the font's program, as the engine measures it; nothing when not known.
    std::optional<GlyphBox> glyphBox(const Font& font, uint code);
    std::shared_ptr<FontLibrary> fontLibrary();
    void keepLoaded(const Font& font);
    // Whether the engine's font library loads the program; loaded, it is kept for the font's boxes.
    bool takeProgram(Font& font, const PdfValue* programRef, const QByteArray& data);
    // Whether the document asks to be read right to left (or may: its catalog does not read).
    bool readsRightToLeft();

    struct Scratch; // buffers one page's reading reuses from the last
    std::shared_ptr<PdfFileObjects> m_objects;
    std::unique_ptr<Scratch> m_scratch;
    QHash<const PdfValue*, std::shared_ptr<Font>> m_fonts;
    std::shared_ptr<FontLibrary> m_fontLibrary; // this reader's own: the programs it loads use it alone
    std::vector<const Font*> m_loadedPrograms;  // fonts whose programs are loaded, the oldest first
    std::optional<bool> m_direction;
};
