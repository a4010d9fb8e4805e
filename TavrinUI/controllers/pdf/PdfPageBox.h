#pragma once

#include <QByteArrayView>
#include <QList>
#include <QRectF>
#include <optional>

// Where a page's visible area lies in its own user space and how it is turned for display: what
// QtPdf does not tell but page-space geometry needs. QRectF here holds PDF coordinates: x, y is the
// lower-left corner and y grows upwards.
struct PdfPageBox {
    QRectF cropBox;       // the crop box clipped to the media box, or the media box
    int quarterTurns = 0; // /Rotate in clockwise quarter turns, 0..3

    bool operator==(const PdfPageBox&) const = default;
};

// Reads every page's box and rotation from the file's page tree, in page order, following
// inheritance from parent nodes; objects inside compressed object streams are read too. Gives
// nothing when no page tree can be found. Bounded in depth, object count and decompressed size.
std::optional<QList<PdfPageBox>> readPdfPageBoxes(QByteArrayView bytes);
