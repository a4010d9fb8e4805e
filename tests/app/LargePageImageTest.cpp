#include "LargePageImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

void paintSomething(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ramp(0, 0, image.width(), image.height());
    ramp.setColorAt(0, QColor(200, 30, 90, 255));
    ramp.setColorAt(1, QColor(10, 120, 250, 128));
    painter.fillRect(image.rect(), ramp);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(image.width() * 0.2, image.height() * 0.3, image.width() * 0.5, 7.5));
}

// Whatever memory holds it, the image is the ordinary image of its size and format: the same rows, the
// same pixels when painted, and a copy outlives it.
TEST(LargePageImage, IsAnOrdinaryImageOfItsSizeAndFormat) {
    const struct {
        QSize size;
        QImage::Format format;
    } cases[] = {
        {{770, 800}, QImage::Format_RGB32},                // several large pages
        {{568, 506}, QImage::Format_ARGB32_Premultiplied}, // less than one
        {{1541, 1601}, QImage::Format_RGB32},              // odd sizes over many
        {{333, 901}, QImage::Format_Alpha8},               // rows not a multiple of four bytes
        {{40, 30}, QImage::Format_ARGB32_Premultiplied},   // small: an ordinary image
    };
    for (const auto& c : cases) {
        QImage image = largePageImage(c.size, c.format);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), c.format);
        QImage ordinary(c.size, c.format);
        EXPECT_EQ(image.bytesPerLine(), ordinary.bytesPerLine()) << c.size.width();
        image.fill(0);
        ordinary.fill(0);
        paintSomething(image);
        paintSomething(ordinary);
        EXPECT_TRUE(image == ordinary) << c.size.width() << "x" << c.size.height();

        const QImage copy = image;
        image = QImage();
        EXPECT_TRUE(copy == ordinary) << "the copy keeps the pixels";
    }
}

} // namespace
