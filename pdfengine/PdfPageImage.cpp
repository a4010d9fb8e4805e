#include "pdfengine/PdfPageImage.h"

#include "pdfengine/PdfContentLexer.h"
#include "pdfengine/PdfObjectParser.h"
#include "pdfengine/PdfPageBox.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <vector>

namespace {

// A scanned page's content is a few lines; one with an invisible text layer a few kilobytes a line.
constexpr qsizetype maxContentBytes = 1024 * 1024;
constexpr int maxOperators = 200000;
constexpr int maxSavedStates = 256;
constexpr int maxImageSide = 30000;
constexpr qint64 maxImagePixels = 400LL * 1000 * 1000;
constexpr qsizetype maxJpegBytes = 128 * 1024 * 1024;
// What one quick image may take decoded, and how coarse it may be: a quarter of the page's full size
// shows the page while its full render comes; more costs tens of megabytes over a scroll through a scan.
constexpr qint64 maxDecodedBytes = 48 * 1024 * 1024;
constexpr double quickFraction = 1.0 / 4;

constexpr quint32 key(const char* op) {
    return PdfContentLexer::key(op);
}

std::optional<int> wholeNumber(const PdfValue* value) {
    if (!value || !value->isNumber() || !std::isfinite(value->number) ||
        value->number != std::floor(value->number))
        return std::nullopt;
    if (value->number < 0 || value->number > 1e9)
        return std::nullopt;
    return int(value->number);
}

// Whether the colour space is one a JPEG decoder gives as it is: grey or RGB.
bool plainColourSpace(PdfFileObjects& objects, const PdfValue* space) {
    space = objects.resolve(space);
    if (!space)
        return false;
    if (space->type == PdfValue::Type::Name)
        return space->isName("DeviceGray") || space->isName("DeviceRGB");
    if (space->type != PdfValue::Type::Array || space->items.size() != 2 ||
        !space->items[0].isName("ICCBased"))
        return false;
    auto profile = objects.rawStream(&space->items[1]);
    if (!profile)
        return false;
    std::optional<int> components = wholeNumber(objects.resolve(profile->first->find("N")));
    return components == 1 || components == 3;
}

// The image XObject a Do names, when it is a plain JPEG within the bounds.
std::optional<PdfPageImage> jpegImage(PdfFileObjects& objects, const PdfValue* reference) {
    auto stream = objects.rawStream(reference);
    if (!stream)
        return std::nullopt;
    const PdfValue& dict = *stream->first;
    const PdfValue* filter = objects.resolve(dict.find("Filter"));
    if (filter && filter->type == PdfValue::Type::Array && filter->items.size() == 1)
        filter = objects.resolve(&filter->items[0]);
    if (!filter || !filter->isName("DCTDecode"))
        return std::nullopt;
    for (const char* unsupported : {"SMask", "Mask", "Decode", "ImageMask", "SMaskInData"}) {
        const PdfValue* value = objects.resolve(dict.find(unsupported));
        if (value && value->type != PdfValue::Type::Null &&
            !(value->type == PdfValue::Type::Bool && value->number == 0) &&
            !(value->isNumber() && value->number == 0))
            return std::nullopt;
    }
    const PdfValue* bits = objects.resolve(dict.find("BitsPerComponent"));
    if (bits && wholeNumber(bits) != 8)
        return std::nullopt;
    if (!plainColourSpace(objects, dict.find("ColorSpace")))
        return std::nullopt;
    const std::optional<int> width = wholeNumber(objects.resolve(dict.find("Width")));
    const std::optional<int> height = wholeNumber(objects.resolve(dict.find("Height")));
    if (!width || !height || *width < 1 || *height < 1 || *width > maxImageSide || *height > maxImageSide ||
        qint64(*width) * *height > maxImagePixels || stream->second.size() > maxJpegBytes ||
        stream->second.isEmpty())
        return std::nullopt;
    return PdfPageImage{stream->second, QSize(*width, *height), {}};
}

// Reads the page's content for its one image; nothing as soon as anything else would show.
class ContentScan {
public:
    ContentScan(PdfFileObjects& objects, const PdfValue* resources)
        : m_objects(objects), m_resources(resources) {}

    std::optional<PdfPageImage> run(QByteArrayView data) {
        std::vector<QTransform> saved;
        QTransform ctm;
        int textMode = 0;
        int operators = 0;
        std::vector<double> numbers; // the numeric operands since the last operator, in order
        PdfValue lastValue;          // the last other operand
        PdfContentLexer lexer(data);
        for (PdfContentLexer::Token token = lexer.next(); token.kind != PdfContentLexer::Kind::End;
             token = lexer.next()) {
            if (token.kind == PdfContentLexer::Kind::Number) {
                if (numbers.size() < 16)
                    numbers.push_back(PdfContentLexer::number(token.bytes));
                continue;
            }
            if (token.kind == PdfContentLexer::Kind::Value) {
                lastValue = lexer.value();
                continue;
            }
            if (token.kind == PdfContentLexer::Kind::Stray)
                return std::nullopt; // not content as a PDF engine reads it
            const QByteArrayView op = token.bytes;
            if (++operators > maxOperators || op.size() > 3)
                return std::nullopt;
            switch (PdfContentLexer::key(op)) {
            case key("q"):
                if (saved.size() >= maxSavedStates)
                    return std::nullopt;
                saved.push_back(ctm);
                break;
            case key("Q"):
                if (!saved.empty()) {
                    ctm = saved.back();
                    saved.pop_back();
                }
                break;
            case key("cm"):
                if (numbers.size() != 6)
                    return std::nullopt;
                ctm =
                    QTransform(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]) * ctm;
                break;
            case key("Tr"):
                textMode = numbers.empty() ? 0 : int(numbers.back());
                break;
            case key("Tj"):
            case key("TJ"):
            case key("'"):
            case key("\""):
                if (textMode != 3) // only invisible text, as over a scan
                    return std::nullopt;
                break;
            case key("Do"):
                if (m_found || !draw(lastValue, ctm))
                    return std::nullopt;
                break;
            // Path construction, clipping, and state that does not change how an image shows.
            case key("m"):
            case key("l"):
            case key("c"):
            case key("v"):
            case key("y"):
            case key("h"):
            case key("re"):
            case key("W"):
            case key("W*"):
            case key("n"):
            case key("w"):
            case key("J"):
            case key("j"):
            case key("M"):
            case key("d"):
            case key("ri"):
            case key("i"):
            case key("gs"):
            case key("CS"):
            case key("cs"):
            case key("SC"):
            case key("SCN"):
            case key("sc"):
            case key("scn"):
            case key("G"):
            case key("g"):
            case key("RG"):
            case key("rg"):
            case key("K"):
            case key("k"):
            case key("BT"):
            case key("ET"):
            case key("Tc"):
            case key("Tw"):
            case key("Tz"):
            case key("TL"):
            case key("Tf"):
            case key("Ts"):
            case key("Td"):
            case key("TD"):
            case key("Tm"):
            case key("T*"):
            case key("BMC"):
            case key("BDC"):
            case key("EMC"):
            case key("MP"):
            case key("DP"):
                break;
            default: // anything painted (paths, shadings, inline images, Type 3 glyphs) or unknown
                return std::nullopt;
            }
            numbers.clear();
            lastValue = PdfValue();
        }
        return m_found;
    }

private:
    bool draw(const PdfValue& name, const QTransform& ctm) {
        if (name.type != PdfValue::Type::Name || !m_resources)
            return false;
        const PdfValue* group = m_objects.resolve(m_resources->find("XObject"));
        if (!group || group->type != PdfValue::Type::Dict)
            return false;
        std::optional<PdfPageImage> image = jpegImage(m_objects, group->find(name.text));
        if (!image || !ctm.isInvertible())
            return false;
        // Image space is the unit square with the first row at its top.
        image->toPage = QTransform(1.0 / image->size.width(), 0, 0, -1.0 / image->size.height(), 0, 1) * ctm;
        m_found = image;
        return true;
    }

    PdfFileObjects& m_objects;
    const PdfValue* m_resources;
    std::optional<PdfPageImage> m_found;
};

} // namespace

std::optional<PdfPageImage> findPdfPageImage(PdfFileObjects& objects, int page) {
    const PdfValue* dict = objects.page(page);
    if (!dict || objects.limitReached())
        return std::nullopt;
    const PdfValue* contents = objects.resolve(dict->find("Contents"));
    QList<const PdfValue*> streams;
    if (const PdfValue* direct = dict->find("Contents");
        direct && direct->type == PdfValue::Type::Ref && contents && contents->type == PdfValue::Type::Dict) {
        streams.append(direct);
    } else if (contents && contents->type == PdfValue::Type::Array) {
        for (const PdfValue& item : contents->items)
            streams.append(&item);
    } else {
        return std::nullopt;
    }
    QByteArray data;
    for (const PdfValue* stream : streams) {
        std::optional<QByteArray> part = objects.streamData(stream, maxContentBytes - data.size());
        if (!part)
            return std::nullopt;
        data += *part;
        data += '\n';
    }
    return ContentScan(objects, objects.resources(page)).run(data);
}

QImage drawQuickPageImage(const QByteArray& jpeg, const PdfPageImage& image, const PageGeometry& geometry,
                          QSize fullSize) {
    const QSizeF display = geometry.displaySize();
    if (fullSize.isEmpty() || display.isEmpty() || image.size.isEmpty())
        return {};
    const QTransform toFull =
        image.toPage * geometry.pageToDisplay() *
        QTransform::fromScale(fullSize.width() / display.width(), fullSize.height() / display.height());
    // How long the image's sides are on the full-size page.
    const QPointF origin = toFull.map(QPointF(0, 0));
    const double across = QLineF(origin, toFull.map(QPointF(image.size.width(), 0))).length();
    const double down = QLineF(origin, toFull.map(QPointF(0, image.size.height()))).length();
    if (!(across > 0) || !(down > 0))
        return {};
    // The coarsest scale libjpeg offers that still keeps a quarter of the shown size.
    int denominator = 8;
    while (denominator > 1 && (image.size.width() / denominator < across * quickFraction ||
                               image.size.height() / denominator < down * quickFraction))
        denominator /= 2;
    const QSize decodedSize((image.size.width() + denominator - 1) / denominator,
                            (image.size.height() + denominator - 1) / denominator);
    if (qint64(decodedSize.width()) * decodedSize.height() * 4 > maxDecodedBytes)
        return {};

    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAllocationLimit(int(maxDecodedBytes / (1024 * 1024)) + 1);
    // Data that is not the image the page describes is left to the full render.
    if (reader.size() != image.size)
        return {};
    reader.setScaledSize(decodedSize);
    QImage decoded = reader.read();
    if (decoded.isNull() || decoded.size() != decodedSize)
        return {};

    // The quick image keeps about the decoded image's resolution, at most the full size.
    const double scale = std::min(1.0, std::max(decodedSize.width() / across, decodedSize.height() / down));
    const QSize size(std::max(1, int(std::round(fullSize.width() * scale))),
                     std::max(1, int(std::round(fullSize.height() * scale))));
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(QTransform::fromScale(double(image.size.width()) / decodedSize.width(),
                                               double(image.size.height()) / decodedSize.height()) *
                         toFull *
                         QTransform::fromScale(double(size.width()) / fullSize.width(),
                                               double(size.height()) / fullSize.height()));
    painter.drawImage(QPointF(0, 0), decoded);
    painter.end();
    return page;
}
