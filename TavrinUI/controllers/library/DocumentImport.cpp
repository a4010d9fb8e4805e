/*
 * Sorts a picked file by its extension and turns an image into a one-page PDF. The page is the
 * image's pixel size read as points, shrunk to fit within kMaxImageSide. Also gives an imported
 * file's title from its name.
 */
#include "DocumentImport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace DocumentImport {

Kind kindOf(const QString& extension) {
    static const QStringList images = {"png", "jpg",  "jpeg", "heic", "heif",
                                       "tif", "tiff", "gif",  "webp", "bmp"};
    static const QStringList converted = {"doc", "docx", "rtf", "odt"};
    const QString lower = extension.toLower();
    if (images.contains(lower))
        return Kind::Image;
    if (converted.contains(lower))
        return Kind::Converted;
    // Any unlisted extension, the empty one included, is copied.
    return Kind::Copied;
}

QSizeF pageSize(QSizeF imageSize) {
    const double w = imageSize.width();
    const double h = imageSize.height();
    if (w > kMaxImageSide || h > kMaxImageSide) {
        // 3200×1200 gives s = min(0.5, 1.33) = 0.5, so the page is 1600×600.
        const double s = std::min(kMaxImageSide / w, kMaxImageSide / h);
        return {w * s, h * s};
    }
    return imageSize;
}

QByteArray pdfFromImage(const QImage& image) {
    const QSizeF size = pageSize(QSizeF(image.size()));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this block, so they finish the PDF into data before it is
        // returned.
        QPdfWriter writer(&buffer);
        // The image drawn at its page size in points therefore fills the page exactly.
        writer.setResolution(72); // one device unit is one point
        writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    }
    return data;
}

QString titleFor(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With no dot, or only a leading one (".notes"), the whole name is the title.
    if (dot <= 0)
        return fileName;
    return fileName.left(dot);
}

} // namespace DocumentImport
