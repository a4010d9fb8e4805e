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

// One document opened by the PDF engine (QtPdf), as PdfDocument uses it. Made by the engine's library,
// which is loaded on first use (PdfEngineLibrary): a program that never opens a PDF never loads it.
class PdfEngineDocument {
public:
    virtual ~PdfEngineDocument() = default;
    // Whether the engine opened the device's bytes (which must outlive the document).
    virtual bool load(QIODevice* device) = 0;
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
};

// The one symbol the engine's library exports: a new, empty document.
using PdfEngineDocumentMaker = PdfEngineDocument* (*)();
#define TAVRIN_PDF_ENGINE_MAKER "tavrinMakePdfEngineDocument"
