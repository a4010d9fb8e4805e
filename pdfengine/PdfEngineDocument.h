#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QIODevice;
class QThread;

// A selection of a page's text as the PDF engine gives it (engine space: y grows downwards).
struct PdfEngineSelection {
    bool valid = false;
    QString text;
    QList<QRectF> bounds; // one per piece of a line
    QRectF boundingRectangle;
    int startIndex = -1;
    int endIndex = -1;
};

// The engine's search of one document's text; lives on the thread that made it.
class PdfEngineSearch {
public:
    virtual ~PdfEngineSearch() = default;
    virtual QString searchString() const = 0;
    virtual void setSearchString(const QString& needle) = 0;
    // Each hit on the page as its rectangles.
    virtual QList<QList<QRectF>> resultsOnPage(int page) = 0;
};

// How the engine's opening of a document ended.
enum class PdfEngineLoad {
    Loaded,
    NeedsPassword, // encrypted with a password that must be typed to open it
    NotOpened,     // not a PDF the engine can open, or one it could not open in time or memory
    NoEngine,      // the engine could not be started
};

// One document opened by the PDF engine (QtPdf), as PdfDocument uses it: in this process (made by the
// engine's library, loaded on first use: PdfEngineLibrary, so that a program that never opens a PDF never
// loads it) or in a helper process (PdfHelperDocument).
class PdfEngineDocument {
public:
    virtual ~PdfEngineDocument() = default;
    // Opens the device's bytes (which must outlive the document).
    virtual PdfEngineLoad load(QIODevice* device) = 0;
    // Starts opening them where the engine can work beside the caller (in a helper), so that the caller's
    // own reading of the file overlaps it; load() with the same device then finishes the opening. Does
    // nothing where the engine cannot (in this process).
    virtual void beginLoad(QIODevice* /*device*/) {}
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page with its annotations at imageSize; with a scaledSize, only the clip of the page scaled to
    // that size.
    virtual QImage render(int page, QSize imageSize, QSize scaledSize, QRect clip) = 0;
    virtual PdfEngineSelection allText(int page) = 0;
    virtual PdfEngineSelection selectionAtIndex(int page, int start, int count) = 0;
    virtual PdfEngineSelection selection(int page, QPointF start, QPointF end) = 0;
    virtual void moveToThread(QThread* thread) = 0;
    virtual std::unique_ptr<PdfEngineSearch> makeSearch() = 0;
    // Whether the engine could not finish a call on the page (it crashed, or ran out of its memory or its
    // time): such a page is answered with nothing from then on. Thread-safe; never waits for a call.
    virtual bool pageFailed(int /*page*/) const { return false; }
    // Ends the call in progress at once where the engine can be stopped (a helper process is killed): it
    // answers nothing, and its page is not held against it. Thread-safe.
    virtual void interrupt() {}
};

// The one symbol the engine's library exports: a new, empty document.
using PdfEngineDocumentMaker = PdfEngineDocument* (*)();
#define TAVRIN_PDF_ENGINE_MAKER "tavrinMakePdfEngineDocument"
