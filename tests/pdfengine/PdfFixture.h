#pragma once

// Small PDFs written by hand for the tests: text lines in the standard Helvetica font, pages with
// their own media box, crop box and /Rotate, pages that carry only an image, and pages that carry a
// JPEG image as a scan does. Header-only so that
// the view tests can include it too.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>
#include <optional>

namespace pdffixture {

struct TextLine {
    double x = 72; // baseline start, user space
    double y = 700;
    double size = 12;
    QString text; // ASCII
};

struct Page {
    QRectF mediaBox{0, 0, 612, 792}; // x, y = lower-left corner
    std::optional<QRectF> cropBox;
    int rotate = 0;
    QList<TextLine> lines;
    bool image = false; // a grey image over the middle of the page, no text
    // A JPEG image drawn with the matrix given (the operands of cm), as a scanner's PDF draws its page.
    std::optional<QImage> jpeg;
    QByteArray jpegMatrix = "612 0 0 792 0 0";
    QByteArray jpegDictExtra; // entries added to the image's dictionary (a repeated key overrides)
    QByteArray contentBefore; // content drawn before the image
    int jpegDraws = 1;        // how many times the content draws it
    // Annotation dictionaries the page carries in /Annots, each an object of its own.
    QList<QByteArray> annotations;
};

// A scan-like image whose four quarters differ: red, green / blue, yellow (top row first).
inline QImage fourColourImage(QSize size = {96, 128}, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           y < h ? (x < w ? qRgb(220, 30, 30) : qRgb(30, 180, 40))
                                 : (x < w ? qRgb(30, 40, 200) : qRgb(230, 220, 40)));
    return image.convertToFormat(format);
}

inline QByteArray jpegData(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(image);
    return buffer.data();
}

inline QByteArray boxText(const QRectF& r) {
    return QByteArray("[") + QByteArray::number(r.left()) + ' ' + QByteArray::number(r.top()) + ' ' +
           QByteArray::number(r.left() + r.width()) + ' ' + QByteArray::number(r.top() + r.height()) + "]";
}

inline QByteArray escaped(const QString& text) {
    QByteArray out;
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// A file of the given objects (object n is objects[n - 1]) with its cross-reference table; `root` is the
// catalog's object number.
inline QByteArray pdfOf(const QList<QByteArray>& objects, int root = 1,
                        const QByteArray& header = "%PDF-1.4\n") {
    QByteArray out = header;
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " +
           QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QByteArray makePdf(const QList<Page>& pages) {
    QList<QByteArray> objects; // object n is objects[n - 1]
    auto add = [&objects](QByteArray body) {
        objects.append(std::move(body));
        return int(objects.size());
    };
    int catalog = add({});
    int pagesNode = add({});
    int font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray pixels(16 * 16 * 3, char(0x80));
    int image = add("<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /Length " +
                    QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    QList<int> kids;
    for (const Page& page : pages) {
        QByteArray content;
        for (const TextLine& line : page.lines) {
            content += "BT /F1 " + QByteArray::number(line.size) + " Tf " + QByteArray::number(line.x) + ' ' +
                       QByteArray::number(line.y) + " Td (" + escaped(line.text) + ") Tj ET\n";
        }
        int jpeg = 0;
        if (page.jpeg) {
            const QByteArray data = jpegData(*page.jpeg);
            const bool grey = page.jpeg->format() == QImage::Format_Grayscale8;
            jpeg = add("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(page.jpeg->width()) +
                       " /Height " + QByteArray::number(page.jpeg->height()) + " /ColorSpace " +
                       (grey ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8 /Filter /DCTDecode" +
                       page.jpegDictExtra + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
                       data + "\nendstream");
            content += page.contentBefore;
            for (int draw = 0; draw < page.jpegDraws; ++draw)
                content += "q " + page.jpegMatrix + " cm /Jpeg Do Q\n";
        }
        if (page.image) {
            QRectF box = page.mediaBox;
            content += "q " + QByteArray::number(box.width() / 2) + " 0 0 " +
                       QByteArray::number(box.height() / 2) + ' ' +
                       QByteArray::number(box.left() + box.width() / 4) + ' ' +
                       QByteArray::number(box.top() + box.height() / 4) + " cm /Im1 Do Q\n";
        }
        int stream = add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                         "\nendstream");
        QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(pagesNode) + " 0 R /MediaBox " +
                          boxText(page.mediaBox);
        if (!page.annotations.isEmpty()) {
            dict += " /Annots [";
            for (const QByteArray& annotation : page.annotations)
                dict += QByteArray::number(add(annotation)) + " 0 R ";
            dict += "]";
        }
        if (page.cropBox)
            dict += " /CropBox " + boxText(*page.cropBox);
        if (page.rotate != 0)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        dict += " /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> /XObject << /Im1 " +
                QByteArray::number(image) + " 0 R" +
                (jpeg ? " /Jpeg " + QByteArray::number(jpeg) + " 0 R" : QByteArray()) + " >> >> /Contents " +
                QByteArray::number(stream) + " 0 R >>";
        kids.append(add(dict));
    }
    objects[catalog - 1] = "<< /Type /Catalog /Pages " + QByteArray::number(pagesNode) + " 0 R >>";
    QByteArray kidList;
    for (int kid : kids)
        kidList += QByteArray::number(kid) + " 0 R ";
    objects[pagesNode - 1] =
        "<< /Type /Pages /Kids [" + kidList + "] /Count " + QByteArray::number(kids.size()) + " >>";

    return pdfOf(objects, catalog, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

} // namespace pdffixture
