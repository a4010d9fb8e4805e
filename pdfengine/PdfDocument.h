#pragma once

#include "core/Result.h"
#include "pdfengine/PageGeometry.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QRecursiveMutex>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class PdfFileObjects;
class PdfTextIndex;
class QuickPageImages;
class QFile;
class QIODevice;
class PdfEngine;
class PdfEngineDocument;
class PdfEngineSearch;
class QThread;

// A run of a page's text with its rectangles in page space, one per piece of a line.
struct PageTextRun {
    QString text;        // line ends as "\n"
    QList<QRectF> rects; // page space (x, y = lower edge, width, height)
};

// One hit of a search: its page and one rectangle per line it covers, in page space.
struct PdfSearchHit {
    int page = 0;
    QList<QRectF> rects;
    bool operator==(const PdfSearchHit&) const = default;
};

// Why a document did not open.
enum class PdfOpenFailure {
    Unavailable,     // the file could not be read or downloaded
    NotAPdf,         // the PDF engine could not open the bytes
    NeedsPassword,   // encrypted with a password that must be typed to open it
    DamagedPageTree, // refused before the PDF engine saw it: its page tree loops or is shared
    EngineMissing,   // the PDF engine's library could not be loaded (a broken installation)
};
// The sentence to show the user for a failure.
QString pdfOpenFailureText(PdfOpenFailure failure);

// The one class in front of QtPdf (through PdfEngineDocument, from a PdfEngine: the program's runs each
// document in a helper process, PdfEngineHelpers). Opens a document, renders pages and answers text
// questions in page space. One instance serves the view (which reads only its page geometry, fixed at the
// open, and whether a page failed) and the thread that renders and answers text questions for it: every
// call that reaches the engine takes the instance's lock. A page the engine could not finish (its helper
// crashed, or ran out of memory or time) is answered with nothing from then on (pageFailed).
// Nothing here follows links or runs scripts, forms or actions of the document.
class PdfDocument {
public:
    using Loaded = Result<std::unique_ptr<PdfDocument>, PdfOpenFailure>;

    // Opens a file, blocking (run off the GUI thread). The page tree is read with our own bounded
    // reader first, and a file whose tree is damaged never reaches QtPdf, whose loader would loop on
    // it for ever while holding its process-wide lock. Fails when the file is not a PDF that opens
    // without a password. The file stays open for the document's life and is read as pages need it,
    // never whole into memory. The instance's Qt objects are moved to `owner` (default: the calling
    // thread) so that it can be handed to that thread afterwards. The engine defaults to the one in this
    // process (PdfEngine::inProcess()); the program opens its documents with PdfEngineHelpers.
    static Loaded load(const QString& path, QThread* owner = nullptr, std::shared_ptr<PdfEngine> engine = {});
    // The same for a file made elsewhere (a downloaded copy, say), which the document then owns.
    static Loaded load(std::unique_ptr<QFile> file, QThread* owner = nullptr,
                       std::shared_ptr<PdfEngine> engine = {});
    // The same for bytes in memory.
    static Loaded load(const QByteArray& bytes, QThread* owner = nullptr,
                       std::shared_ptr<PdfEngine> engine = {});
    // load, with the failure dropped.
    static std::unique_ptr<PdfDocument> open(const QByteArray& bytes, QThread* owner = nullptr,
                                             std::shared_ptr<PdfEngine> engine = {});
    ~PdfDocument();
    // Lets go of a share of a document on a pool thread: the end of the last share takes QtPdf's
    // process-wide lock, which another document's render may hold for seconds.
    static void releaseOffThread(std::shared_ptr<PdfDocument> document);

    int pageCount() const { return int(m_geometry.size()); }
    // What the document was opened from, for the text helpers: the file's path, or (when there is no
    // path) its bytes.
    const QString& sourcePath() const { return m_sourcePath; }
    const QByteArray& sourceBytes() const { return m_sourceBytes; }
    // Page geometry; a page beyond the document gives the default letter page.
    PageGeometry geometry(int page) const;

    // The page drawn over white at exactly pixelSize (display orientation), or a null image. With a
    // part (pixels of that image), only that part, in an image of its size: what a view shows of a tall
    // page. Where drawsPartAlone, it is drawn alone, in about the time its share of the page takes, and
    // may differ from the whole page's image by a shade at edges and a glyph placed a pixel apart;
    // otherwise it is cut from the whole page's image.
    QImage render(int page, QSize pixelSize, QRect part = {});
    // Whether render() draws that part of the page alone: a part from the page's top edge down, of an
    // upright page whose crop box starts at the origin. QtPdf places other parts a few pixels off, lower
    // down the page, and parts of turned pages or of pages cropped elsewhere far off.
    bool drawsPartAlone(int page, QRect part) const;
    // Whether the engine could not finish a call on the page (render, text or search): its helper crashed,
    // or ran out of its memory or time. Such a page renders and reads as nothing from then on, without the
    // engine being asked again. Thread-safe; takes no lock an engine call holds.
    bool pageFailed(int page) const;
    // Ends the engine's call in progress at once, if its engine can be stopped (a helper's): for the end
    // of a renderer, which waits for no render. The page is not held against it, and a later call starts
    // the engine afresh. Thread-safe.
    void interruptEngine();

    // A scanned page (one JPEG image) drawn quickly at a fraction of pixelSize from the image's data,
    // without QtPdf and its lock: for showing while render() works. Null for any other page. Safe to
    // call from several threads at once.
    QImage quickImage(int page, QSize pixelSize);

    // The rectangles (page space) of the text marks the file itself carries on the page: its own
    // highlight, underline, strike-out and squiggly annotations, which the page's image shows but which
    // are no marks of ours. Read from the objects the page tree was read through (no QtPdf); empty when
    // the tree did not read or the page has none. Bounded: at most kMaxOwnMarks per page.
    QList<QRectF> ownTextMarks(int page) const;
    static constexpr int kMaxOwnMarks = 2000;

    // Characters of the page's text layer (line ends that the text layer makes up count too).
    int characterCount(int page);
    bool hasText(int page) { return characterCount(page) > 0; }
    // The caret position (0..characterCount) nearest to a page-space point: the index of the character
    // under it, or the one after when the point is past that character's middle. A page without text
    // answers nothing without asking QtPdf, and a lookup that QtPdf cannot answer gives nothing too.
    std::optional<int> characterIndexAt(int page, QPointF pagePoint);
    // Characters [start, end) of the page's text with their rectangles; out-of-range parts are clipped.
    PageTextRun textRun(int page, int start, int end);
    // Case-insensitive search of one page's text (QtPdf's own), hits in text order. Reads the page's
    // text once for all its hits (not once per hit): cheap for a word that occurs thousands of times. A
    // page whose text is known (setPageText) and cannot hold the needle is answered without QtPdf:
    // typing a word searches again on every key.
    QList<PdfSearchHit> find(const QString& needle, int page);
    // Keeps the PDF engine's own text of a page (PdfEngineDocument::allText(page).text, as read by
    // another process or kept from an earlier reading of the same file), for searches to rule the page
    // out by; with the engine's count of the page's characters (that selection's endIndex, 0 when it is
    // not valid) when known, which lets more pages be ruled out (PdfTextIndex). Safe to call from any
    // thread, at any time, page by page in any order; a page never given is searched by QtPdf.
    void setPageText(int page, const QString& text, int characterCount = -1);
    // How many pages' text is known.
    int pagesWithText() const;
    // Whether the page's known text shows that QtPdf's search finds nothing there for the needle (as
    // typed: a space after a word finds that word). Takes no lock of QtPdf's.
    bool rulesOut(const QString& needle, int page);
    // Ends searching on the calling thread, which must be the one that searched: QtPdf's search
    // model lives there.
    void releaseSearch();

private:
    PdfDocument();
    using MadeEngine = Result<std::unique_ptr<PdfEngineDocument>, QString>;
    // The engine's document for the device, its opening begun before the page tree is read (a helper
    // opens it meanwhile).
    static MadeEngine beginEngine(const std::shared_ptr<PdfEngine>& engine, QIODevice* device);
    // path or bytes: the same document, for the quick images to read again; objects: the file's
    // objects as its page tree was read, from bytes starting at base (the device's mapping or `bytes`).
    static Loaded finish(std::unique_ptr<QIODevice> device, const PdfPageTree& tree, QThread* owner,
                         const QString& path, const QByteArray& bytes,
                         std::shared_ptr<PdfFileObjects> objects, const char* base, MadeEngine made);

    struct PageText {
        QString text;
        QList<QRectF> lineRects; // page space
        QRectF firstCharacter;   // page space
    };
    const PageText& pageText(int page);
    QPointF toQtPdf(int page, QPointF pagePoint) const;
    QRectF fromQtPdf(int page, const QRectF& rect) const;

    mutable QRecursiveMutex m_lock;
    std::unique_ptr<QIODevice> m_device;
    QString m_sourcePath;
    QByteArray m_sourceBytes; // shared with the device's buffer, not copied
    std::unique_ptr<PdfEngineDocument> m_document;
    QList<PageGeometry> m_geometry;
    QList<double> m_qtPdfHeights;
    std::vector<bool> m_partsAlone;            // upright, crop box at the origin, as our tree read it
    QHash<int, PageText> m_text;               // pages hit-tested lately (their line boxes take room)
    std::unique_ptr<PdfTextIndex> m_index;     // the engine's text of the pages given so far, keyed
    std::shared_ptr<PdfFileObjects> m_objects; // as the page tree was read; null when it did not read
    std::unique_ptr<QuickPageImages> m_quick;
    std::unique_ptr<PdfEngineSearch> m_search; // made by the first find, on the thread that searches
};
