// The PDF engine's module: QtPdf behind PdfEngineDocument, loaded by PdfEngineLibrary on first use.
// Nothing else of the program links QtPdf.

#include "pdfengine/PdfEngineDocument.h"

#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>

namespace {

// Copies a QtPdf selection into the engine's own type. Each bounds polygon is reduced to its
// bounding rectangle, so a slanted or irregular outline becomes the rectangle around it.
PdfEngineSelection fromQtPdf(const QPdfSelection& selection) {
    PdfEngineSelection out;
    out.valid = selection.isValid();
    out.text = selection.text();
    for (const QPolygonF& polygon : selection.bounds())
        out.bounds.append(polygon.boundingRect());
    out.boundingRectangle = selection.boundingRectangle();
    out.startIndex = selection.startIndex();
    out.endIndex = selection.endIndex();
    return out;
}

// Wraps one QPdfSearchModel over the document. The rectangles of one hit stay together as one
// inner list, so a hit running over two lines gives one entry holding two rectangles.
class QtPdfEngineSearch final : public PdfEngineSearch {
public:
    explicit QtPdfEngineSearch(QPdfDocument* document) { m_model.setDocument(document); }

    QString searchString() const override { return m_model.searchString(); }
    void setSearchString(const QString& needle) override { m_model.setSearchString(needle); }
    QList<QList<QRectF>> resultsOnPage(int page) override {
        QList<QList<QRectF>> hits;
        for (const QPdfLink& link : m_model.resultsOnPage(page))
            hits.append(link.rectangles());
        return hits;
    }

private:
    QPdfSearchModel m_model;
};

class QtPdfEngineDocument final : public PdfEngineDocument {
public:
    // Any status other than Ready right after load counts as a failure. Only QtPdf's
    // IncorrectPassword error turns it into NeedsPassword; every other error is NotOpened.
    PdfEngineLoad load(QIODevice* device) override {
        m_document.load(device);
        if (m_document.status() == QPdfDocument::Status::Ready)
            return PdfEngineLoad::Loaded;
        return m_document.error() == QPdfDocument::Error::IncorrectPassword ? PdfEngineLoad::NeedsPassword
                                                                            : PdfEngineLoad::NotOpened;
    }
    int pageCount() const override { return m_document.pageCount(); }
    QSizeF pagePointSize(int page) const override { return m_document.pagePointSize(page); }
    // Annotations are always drawn. With a valid scaledSize, the page is scaled to that size and
    // only the clip rectangle of it fills the image. Otherwise the whole page is scaled to
    // imageSize.
    QImage render(int page, QSize imageSize, QSize scaledSize, QRect clip) override {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        if (scaledSize.isValid()) {
            options.setScaledSize(scaledSize);
            options.setScaledClipRect(clip);
        }
        return m_document.render(page, imageSize, options);
    }
    PdfEngineSelection allText(int page) override { return fromQtPdf(m_document.getAllText(page)); }
    PdfEngineSelection selectionAtIndex(int page, int start, int count) override {
        return fromQtPdf(m_document.getSelectionAtIndex(page, start, count));
    }
    PdfEngineSelection selection(int page, QPointF start, QPointF end) override {
        return fromQtPdf(m_document.getSelection(page, start, end));
    }
    // Only the owned QPdfDocument moves. Searches from makeSearch hold a pointer to it, so the
    // document must outlive them.
    void moveToThread(QThread* thread) override { m_document.moveToThread(thread); }
    std::unique_ptr<PdfEngineSearch> makeSearch() override {
        return std::make_unique<QtPdfEngineSearch>(&m_document);
    }

private:
    QPdfDocument m_document;
};

} // namespace

// extern "C" keeps the name unmangled so it can be looked up by name. The caller takes ownership
// of the new object.
extern "C" Q_DECL_EXPORT PdfEngineDocument* tavrinMakePdfEngineDocument() {
    return new QtPdfEngineDocument;
}
