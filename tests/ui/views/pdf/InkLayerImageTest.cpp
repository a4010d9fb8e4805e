// A costly drawing is painted into an image on a pool thread and shown from it: these tests hold the
// layer's pool at a latch to see what the page shows meanwhile.
#include "AsyncTest.h"
#include "PoolLatch.h"
#include "Screenshots.h"
#include "pdf/InkLayerView.h"

#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A page with the ink layer over it, as a page overlay lays it.
struct InkedPage {
    QWidget page;
    InkLayerView* layer;

    explicit InkedPage(double directCostBudget, QSize size = QSize(200, 200)) {
        page.setAutoFillBackground(true);
        // White paper with a band of dark print and one of colour, for the ink to lie over.
        QImage paper(size, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter print(&paper);
        print.fillRect(QRect(0, size.height() / 2 - 10, size.width(), 12), QColor(30, 30, 30));
        print.fillRect(QRect(0, size.height() / 4, size.width(), 12), QColor(40, 160, 220));
        print.end();
        QPalette palette;
        palette.setBrush(QPalette::Window, QBrush(paper));
        page.setPalette(palette);
        page.resize(size);
        layer = new InkLayerView(PageGeometry{{QRectF(0, 0, size.width(), size.height()), 0}}, &page);
        layer->resize(size);
        layer->setDirectCostBudget(directCostBudget);
    }

    QImage picture() { return page.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The picture once the layer has shown `images` painted images in all.
    QImage pictureAfterImages(QSignalSpy& shown, int images) {
        picture(); // a paint asks for the image
        EXPECT_TRUE(waitUntil([&] { return shown.count() >= images; }));
        return picture();
    }
};

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

InkStroke pen(double y, const char* colour = "#1A1A1A") {
    return {{{20, y}, {100, y + 30}, {180, y}}, 10, QString::fromLatin1(colour), false};
}

TEST(InkLayerImage, ShowsWhatPaintingDirectlyShows) {
    const InkStroke highlighter{{{100, 190}, {100, 10}}, 18, QStringLiteral("#FFD60A"), true};
    const InkStroke translucent{{{10, 20}, {190, 180}}, 14, QStringLiteral("#0000FF80"), false};
    const struct {
        const char* name;
        QList<InkStroke> strokes;
    } cases[] = {
        {"a pen", {pen(150)}},
        {"a highlighter", {highlighter}},
        {"a translucent pen", {translucent}},
        {"highlighter, pens and a translucent pen crossing",
         {highlighter, pen(150, "#D02020"), translucent, pen(60, "#20A040"), highlighter}},
    };
    for (const auto& c : cases) {
        InkedPage direct(InkLayerView::directCostBudget);
        direct.layer->setStrokes(c.strokes);
        const QImage expected = direct.picture();
        EXPECT_FALSE(direct.layer->paintsFromImage()) << c.name;

        InkedPage fromImage(0);
        QSignalSpy shown(fromImage.layer, &InkLayerView::imageShown);
        fromImage.layer->setStrokes(c.strokes);
        const QImage picture = fromImage.pictureAfterImages(shown, 1);
        EXPECT_TRUE(fromImage.layer->paintsFromImage()) << c.name;
        EXPECT_LE(largestDifference(picture, expected), 3) << c.name;
        EXPECT_NE(picture, InkedPage(0).picture()) << c.name << ": ink is shown";
        // Painted directly (left) and from the image (right), for a person to compare.
        QImage both(expected.width() * 2 + 8, expected.height(), QImage::Format_RGB32);
        both.fill(Qt::gray);
        QPainter side(&both);
        side.drawImage(0, 0, expected);
        side.drawImage(expected.width() + 8, 0, picture);
        side.end();
        both.save(screenshotPath(
            QStringLiteral("ink-image-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-'))));
    }
}

TEST(InkLayerImage, ShowsTheOldImageUntilTheNewOneIsPaintedAndDropsOvertakenOnes) {
    InkedPage page(0);
    QSignalSpy shown(page.layer, &InkLayerView::imageShown);
    page.layer->setStrokes({pen(150)});
    const QImage first = page.pictureAfterImages(shown, 1);

    InkedPage expected(InkLayerView::directCostBudget);
    expected.layer->setStrokes({pen(150), pen(60, "#D02020")});
    const QImage last = expected.picture();

    PoolLatch latch(InkLayerView::imagePool());
    page.layer->setStrokes({pen(150), pen(100, "#20A040")});
    EXPECT_EQ(page.picture(), first) << "the old image while the new one waits";
    page.layer->setStrokes({pen(150), pen(60, "#D02020")}); // overtakes the one waiting
    EXPECT_EQ(page.picture(), first);
    EXPECT_EQ(shown.count(), 1);

    latch.release();
    // Nothing is painted meanwhile: the next image must come of itself, and be the newest.
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 2; }));
    EXPECT_LE(largestDifference(page.picture(), last), 3) << "the overtaken image was dropped";
    EXPECT_EQ(shown.count(), 2);
}

TEST(InkLayerImage, AZoomShowsTheOldImageAtTheNewSizeUntilRepainted) {
    InkedPage page(0, QSize(400, 400));
    QSignalSpy shown(page.layer, &InkLayerView::imageShown);
    page.layer->setStrokes({pen(150)});
    page.pictureAfterImages(shown, 1);

    InkedPage expected(InkLayerView::directCostBudget, QSize(400, 400));
    expected.layer->setStrokes({pen(150)});
    expected.layer->setZoom(2);
    const QImage atTwice = expected.picture();

    PoolLatch latch(InkLayerView::imagePool());
    page.layer->setZoom(2);
    const QImage enlarged = page.picture();
    EXPECT_EQ(shown.count(), 1);
    // Enlarged, it lies where the new one will, if blurred.
    EXPECT_LE(largestDifference(enlarged, atTwice), 160);
    EXPECT_EQ(enlarged.pixel(200, 100), atTwice.pixel(200, 100)) << "the stroke's middle";
    latch.release();
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 2; }));
    EXPECT_LE(largestDifference(page.picture(), atTwice), 3);
}

TEST(InkLayerImage, DrawingsOfManyPointsArePaintedIntoAnImage) {
    InkStroke many{{}, 4, QStringLiteral("#000000"), false};
    for (int i = 0; i <= InkLayerView::directMaxPoints; ++i)
        many.points.append(QPointF(20 + (i % 160), 20 + (i % 7)));
    InkedPage page(InkLayerView::directCostBudget);
    page.layer->setStrokes({pen(150)});
    EXPECT_FALSE(page.layer->paintsFromImage());
    page.layer->setStrokes({many});
    EXPECT_TRUE(page.layer->paintsFromImage());
    QSignalSpy shown(page.layer, &InkLayerView::imageShown);
    page.pictureAfterImages(shown, 1);
    page.layer->setStrokes({});
    EXPECT_EQ(page.picture(), InkedPage(0).picture());
}

} // namespace
