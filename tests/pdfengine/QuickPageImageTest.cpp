#include "PdfFixture.h"
#include "pdfengine/PdfDocument.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

bool close(QRgb a, QRgb b, int tolerance = 40) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Whether the image is one colour around a point (so that a coarser copy must show it there too).
bool evenAround(const QImage& image, QPoint point, int radius) {
    const QRgb middle = image.pixel(point);
    for (int dy = -radius; dy <= radius; dy += radius)
        for (int dx = -radius; dx <= radius; dx += radius) {
            const QPoint p = point + QPoint(dx, dy);
            if (!image.rect().contains(p) || !close(image.pixel(p), middle, 8))
                return false;
        }
    return true;
}

struct Placement {
    const char* name;
    pdffixture::Page page;
};

QList<Placement> placements() {
    QList<Placement> cases;
    pdffixture::Page upright;
    upright.jpeg = pdffixture::fourColourImage();
    cases.append({"upright over the whole page", upright});

    pdffixture::Page turned = upright;
    turned.rotate = 90;
    cases.append({"page turned a quarter", turned});

    pdffixture::Page croppedAndTurned = upright;
    croppedAndTurned.rotate = 270;
    croppedAndTurned.mediaBox = QRectF(-100, 50, 612, 792);
    croppedAndTurned.cropBox = QRectF(0, 100, 400, 600);
    croppedAndTurned.jpegMatrix = "612 0 0 792 -100 50";
    cases.append({"crop box away from the origin, turned three quarters", croppedAndTurned});

    // The image itself turned and mirrored by its matrix, over part of the page.
    pdffixture::Page placed = upright;
    placed.jpegMatrix = "0 300 400 0 100 200";
    cases.append({"image turned and mirrored over part of the page", placed});

    pdffixture::Page upsideDown = upright;
    upsideDown.jpegMatrix = "-612 0 0 -792 612 792";
    cases.append({"image upside down", upsideDown});

    pdffixture::Page grey = upright;
    grey.jpeg = pdffixture::fourColourImage({96, 128}, QImage::Format_Grayscale8);
    cases.append({"grey image", grey});

    pdffixture::Page invisibleText = upright;
    invisibleText.contentBefore = "BT 3 Tr /F1 12 Tf 72 700 Td (recognised text) Tj ET\n";
    cases.append({"with invisible recognised text", invisibleText});
    return cases;
}

// The quick image is the scan as the engine renders it, coarser: the same colours wherever the render
// is one colour over an area, in the page's orientation and at the image's place.
TEST(QuickPageImage, DrawsTheScanWhereAndHowTheEngineRendersIt) {
    for (const Placement& placement : placements()) {
        SCOPED_TRACE(placement.name);
        std::unique_ptr<PdfDocument> document = PdfDocument::open(pdffixture::makePdf({placement.page}));
        ASSERT_TRUE(document);
        const QSize full = (document->geometry(0).displaySize() * 1.5).toSize();
        const QImage render = document->render(0, full);
        const QImage quick = document->quickImage(0, full);
        ASSERT_FALSE(quick.isNull());
        EXPECT_LT(quick.width(), full.width()) << "decoded at a reduced size";
        EXPECT_NEAR(double(quick.width()) / quick.height(), double(full.width()) / full.height(), 0.02);
        const QImage shown = quick.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int compared = 0;
        QSet<QRgb> colours;
        for (int y = 8; y < full.height() - 8; y += 12) {
            for (int x = 8; x < full.width() - 8; x += 12) {
                if (!evenAround(render, {x, y}, 8))
                    continue;
                ++compared;
                colours.insert(render.pixel(x, y) & 0xF0F0F0);
                ASSERT_TRUE(close(shown.pixel(x, y), render.pixel(x, y)))
                    << "at " << x << "," << y << ": quick " << std::hex << shown.pixel(x, y) << ", render "
                    << render.pixel(x, y);
            }
        }
        EXPECT_GT(compared, 100);
        EXPECT_GE(colours.size(), 4) << "each quarter of the image was compared";
    }
}

// Any page that shows more than one JPEG image, or an image that is not a plain JPEG of the size it
// claims, has no quick image: its render is all it shows.
TEST(QuickPageImage, OnlyAPageShowingOnePlainJpegHasOne) {
    struct Case {
        const char* name;
        pdffixture::Page page;
    };
    pdffixture::Page scan;
    scan.jpeg = pdffixture::fourColourImage();
    QList<Case> cases;
    pdffixture::Page text;
    text.lines = {{72, 700, 12, "Only text"}};
    cases.append({"text", text});
    pdffixture::Page rawImage;
    rawImage.image = true;
    cases.append({"an image that is not a JPEG", rawImage});
    pdffixture::Page withText = scan;
    withText.lines = {{72, 700, 12, "Visible text"}};
    cases.append({"a scan with visible text", withText});
    pdffixture::Page withPath = scan;
    withPath.contentBefore = "0 0 m 100 100 l S\n";
    cases.append({"a scan with a line drawn", withPath});
    pdffixture::Page twice = scan;
    twice.jpegDraws = 2;
    cases.append({"a scan drawn twice", twice});
    pdffixture::Page wrongSize = scan;
    wrongSize.jpegDictExtra = " /Width 97";
    cases.append({"a JPEG other than the size it claims", wrongSize});
    pdffixture::Page huge = scan;
    huge.jpegDictExtra = " /Width 1000000 /Height 1000000";
    cases.append({"a JPEG claiming to be huge", huge});
    pdffixture::Page masked = scan;
    masked.jpegDictExtra = " /Decode [1 0 1 0 1 0]";
    cases.append({"a JPEG with a decode array", masked});
    pdffixture::Page cmyk = scan;
    cmyk.jpegDictExtra = " /ColorSpace /DeviceCMYK";
    cases.append({"a JPEG in CMYK", cmyk});
    pdffixture::Page notJpeg = scan;
    notJpeg.jpegDictExtra = " /Filter /FlateDecode";
    cases.append({"image data that is not JPEG", notJpeg});
    pdffixture::Page flat = scan;
    flat.jpegMatrix = "612 0 0 0 0 0";
    cases.append({"an image drawn flat", flat});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PdfDocument> document = PdfDocument::open(pdffixture::makePdf({scan, c.page}));
        ASSERT_TRUE(document);
        EXPECT_FALSE(document->quickImage(0, QSize(612, 792)).isNull()) << "the scan beside it";
        EXPECT_TRUE(document->quickImage(1, QSize(612, 792)).isNull());
    }
}

} // namespace
