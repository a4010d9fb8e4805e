/*
 * Draws the logo and a hero picture in code with QPainter, and keeps one process-wide slot for an
 * optional hero image. The logo is painted in a 100 × 100 coordinate space that is scaled to the
 * requested pixel size, so every shape below is given in hundredths of the side. brandLogo only
 * wraps that image as a pixmap. heroPhoto and setHeroPhoto read and replace the slot that heroSlot
 * holds, which starts empty. paintedHero builds a sky, a sun glow, fixed-seed stars and a domed
 * building silhouette, each measured from the image size.
 */
#include "BrandAssets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace BrandAssets {

namespace {
// Function-local static, so the slot is made on first use and stays empty until setHeroPhoto
// stores an image.
std::optional<QImage>& heroSlot() {
    static std::optional<QImage> hero;
    return hero;
}
} // namespace

QPixmap brandLogo(int side, qreal devicePixelRatio) {
    return QPixmap::fromImage(brandLogoImage(side, devicePixelRatio));
}

QImage brandLogoImage(int side, qreal devicePixelRatio) {
    // Device pixels, rounded, with a floor of 1. Side 32 at ratio 1.5 gives 48, and side 0 still
    // gives a 1 × 1 image.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    QImage pixmap(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new ARGB32 image is not cleared, so this fill gives the rounded corners transparent
    // pixels.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // After this, coordinates are in a 100-unit square: at 48 pixels, x = 50 lands on pixel 24.
    p.scale(pixels / 100.0, pixels / 100.0);

    QLinearGradient blue(0, 0, 100, 100);
    blue.setColorAt(0, QColor(0x2F, 0x74, 0xF0));
    blue.setColorAt(1, QColor(0x12, 0x3C, 0x9C));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(0, 0, 100, 100), 22, 22);

    // A page with a folded corner.
    QPainterPath page;
    // The top edge stops at 62 and steps diagonally to (76, 32), cutting off the corner that the
    // fold fills.
    page.moveTo(28, 18);
    page.lineTo(62, 18);
    page.lineTo(76, 32);
    page.lineTo(76, 82);
    page.lineTo(28, 82);
    page.closeSubpath();
    p.setBrush(QColor(0xFF, 0xFD, 0xF8));
    p.drawPath(page);
    QPainterPath fold;
    // A triangle in the cut corner, drawn after the page so that it sits on top of it.
    fold.moveTo(62, 18);
    fold.lineTo(62, 32);
    fold.lineTo(76, 32);
    fold.closeSubpath();
    p.setBrush(QColor(0xC9, 0xD5, 0xF2));
    p.drawPath(fold);

    // Lines of text, one of them highlighted.
    p.setBrush(QColor(0xFF, 0xE9, 0xA8));
    // The highlight is drawn before the grey lines, so the line at y 53 (53 to 56.2) lies inside
    // it (50 to 59) and shows over it.
    p.drawRoundedRect(QRectF(33, 50, 38, 9), 2, 2);
    p.setBrush(QColor(0x8A, 0x85, 0x7A));
    for (const qreal y : {40.0, 53.0, 66.0, 73.0})
        p.drawRoundedRect(QRectF(36, y, y == 73.0 ? 22 : 32, 3.2), 1.6, 1.6);
    p.end();
    // Set after painting, so the painter worked in raw device pixels; the image then reports side
    // × side device-independent pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// Returns the slot's content by value; empty while no image is set.
std::optional<QImage> heroPhoto() {
    return heroSlot();
}

// Passing std::nullopt clears the slot.
void setHeroPhoto(std::optional<QImage> image) {
    heroSlot() = std::move(image);
}

QImage paintedHero(QSize size) {
    // Not filled here, because the opaque sky gradient drawn over the whole rect covers every
    // pixel first.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x14, 0x1A, 0x33));
    sky.setColorAt(0.45, QColor(0x3B, 0x36, 0x5C));
    sky.setColorAt(0.72, QColor(0xC8, 0x7A, 0x4E));
    sky.setColorAt(1.0, QColor(0xE9, 0xB4, 0x6A));
    p.fillRect(image.rect(), sky);

    // A glow centred 68% across and 70% down, with a radius of 35% of the height, fading from
    // alpha 200 to 0.
    QRadialGradient sun(QPointF(w * 0.68, h * 0.7), h * 0.35);
    sun.setColorAt(0, QColor(255, 224, 170, 200));
    sun.setColorAt(1, QColor(255, 224, 170, 0));
    p.fillRect(image.rect(), sun);

    // Fixed seed 7, so the 70 stars land in the same places on every call at a given size, all
    // within the top 40% of the height.
    QRandomGenerator stars(7);
    for (int i = 0; i < 70; ++i) {
        const QPointF at(stars.bounded(w), stars.bounded(h * 0.4));
        p.setPen(QPen(QColor(255, 255, 255, 40 + stars.bounded(120)), 1.2));
        p.drawPoint(at);
    }

    // The court: a central dome over a colonnade on a wide plinth, in silhouette.
    const QColor silhouette(0x12, 0x10, 0x14);
    p.setPen(Qt::NoPen);
    p.setBrush(silhouette);
    // The ground strip runs from 86% of the height to the bottom.
    const qreal base = h * 0.86;
    const qreal cx = w * 0.55;
    // span sizes the building from the smaller of 90% of the width and 110% of the height, so a
    // wide image does not stretch it: at 1000 × 500 it is min(900, 550) = 550.
    const qreal span = qMin(w * 0.9, h * 1.1);
    p.drawRect(QRectF(0, base, w, h - base));
    p.drawRect(QRectF(cx - span * 0.5, base - span * 0.04, span, span * 0.04));
    p.drawRect(QRectF(cx - span * 0.46, base - span * 0.07, span * 0.92, span * 0.03));
    // The colonnade top sits 27% of span above the ground, which is 148.5 pixels at span 550.
    const qreal colonnadeTop = base - span * 0.27;
    p.drawRect(QRectF(cx - span * 0.44, colonnadeTop, span * 0.88, span * 0.03));
    QPainterPath pediment;
    pediment.moveTo(cx - span * 0.47, colonnadeTop);
    pediment.lineTo(cx, colonnadeTop - span * 0.1);
    pediment.lineTo(cx + span * 0.47, colonnadeTop);
    pediment.closeSubpath();
    p.drawPath(pediment);
    const int columns = 12;
    for (int i = 0; i < columns; ++i) {
        // 12 columns spread evenly over 84% of span, with the first and last at ±42% from cx and a
        // pitch of span × 0.84 / 11.
        const qreal x = cx - span * 0.42 + i * (span * 0.84) / (columns - 1);
        p.drawRect(QRectF(x - span * 0.012, colonnadeTop, span * 0.024, span * 0.2));
    }
    const qreal drumTop = colonnadeTop - span * 0.16;
    p.drawRect(QRectF(cx - span * 0.1, drumTop, span * 0.2, span * 0.07));
    // The dome is a circle centred on the top of the drum, so only its upper half shows above the
    // drum.
    p.drawEllipse(QRectF(cx - span * 0.11, drumTop - span * 0.11, span * 0.22, span * 0.22));
    p.drawRect(QRectF(cx - span * 0.004, drumTop - span * 0.17, span * 0.008, span * 0.07));
    // Scales of justice on the finial.
    p.setPen(QPen(silhouette, qMax(1.0, span * 0.004)));
    p.drawLine(QPointF(cx - span * 0.03, drumTop - span * 0.165),
               QPointF(cx + span * 0.03, drumTop - span * 0.165));
    p.setPen(Qt::NoPen);
    // Two pans at ±3% of span. drawChord takes angles in sixteenths of a degree, so starting at
    // 180° and sweeping 180° gives the lower half of each ellipse.
    for (const qreal side : {-1.0, 1.0})
        p.drawChord(
            QRectF(cx + side * span * 0.03 - span * 0.012, drumTop - span * 0.16, span * 0.024, span * 0.02),
            180 * 16, 180 * 16);

    // Warm light in the colonnade.
    p.setBrush(QColor(255, 196, 120, 70));
    // Light fills the 11 gaps between the 12 columns. Each gap is inset 1.4% of span from the
    // column centres, just past the 1.2% half-width of a column.
    for (int i = 0; i < columns - 1; ++i) {
        const qreal x = cx - span * 0.42 + i * (span * 0.84) / (columns - 1);
        p.drawRect(QRectF(x + span * 0.014, colonnadeTop + span * 0.05,
                          span * 0.84 / (columns - 1) - span * 0.028, span * 0.14));
    }
    return image;
}

} // namespace BrandAssets
