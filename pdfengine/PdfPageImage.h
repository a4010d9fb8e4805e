#pragma once

#include "pdfengine/PageGeometry.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QTransform>
#include <optional>

class PdfFileObjects;

// A page whose content shows nothing but one JPEG image, as a scanned page does: where the image's
// encoded data lies in the file and where the image lies on the page.
struct PdfPageImage {
    QByteArrayView jpeg; // within the file's bytes
    QSize size;          // the image's own width and height in pixels
    QTransform toPage;   // from the image's pixels (row 0 at the top) to page space
};

// Finds the page's one image: a plain JPEG (grey or RGB, eight bits, no mask or decode array) drawn
// once, with nothing else painted but text in the invisible mode a scan's recognised text uses. Any
// other page gives nothing. Bounded in content bytes, operators and image size (the file is untrusted).
std::optional<PdfPageImage> findPdfPageImage(PdfFileObjects& objects, int page);

// The page drawn from its image's JPEG data, decoded at a reduced scale (libjpeg scales by 1/2 to 1/8
// as it decodes) to a fraction of the size the page is shown at (fullSize, display orientation): white
// paper with the image where it lies. A null image when the data does not decode as the image the
// page describes, or would decode too large.
QImage drawQuickPageImage(const QByteArray& jpeg, const PdfPageImage& image, const PageGeometry& geometry,
                          QSize fullSize);
