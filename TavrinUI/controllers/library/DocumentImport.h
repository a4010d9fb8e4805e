#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

// How a picked file becomes a PDF of the library's own in "imports/".
namespace DocumentImport {

enum class Kind {
    Image,     // drawn into a one-page PDF here
    Converted, // converted to PDF by the backend
    Copied,    // copied unchanged (a PDF as a rule)
};

// By the file's extension, compared in lower case.
Kind kindOf(const QString& extension);

// The longest side of an image page, in points.
constexpr double kMaxImageSide = 1600;

// The page size for an image of the given size in points: scaled down, keeping its proportions,
// so that neither side exceeds kMaxImageSide; never enlarged.
QSizeF pageSize(QSizeF imageSize);

// A one-page PDF whose page has pageSize() of the image and shows the image filling it.
QByteArray pdfFromImage(const QImage& image);

// The title of an imported file: its name without the last extension ("archive.tar.gz" gives
// "archive.tar").
QString titleFor(const QString& fileName);

} // namespace DocumentImport
