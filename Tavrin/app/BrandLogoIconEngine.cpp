/*
 * Hands the logo to QIcon lazily. icon() draws it once at kSide and caches the resulting QIcon,
 * and paint, pixmap and scaledPixmap all forward to that cached icon, so the first of them pays
 * the drawing cost.
 */
#include "BrandLogoIconEngine.h"

#include "BrandAssets.h"

#include <QPainter>

const QIcon& BrandLogoIconEngine::icon() {
    if (!m_icon)
        m_icon = QIcon(BrandAssets::brandLogo(kSide));
    return *m_icon;
}

void BrandLogoIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap BrandLogoIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return icon().pixmap(size, mode, state);
}

QPixmap BrandLogoIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                          qreal scale) {
    return icon().pixmap(size, scale, mode, state);
}

// For example, a request of 64 × 48 gives 48 × 48, and 512 × 512 gives 256 × 256.
QSize BrandLogoIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    // A square picture drawn at kSide pixels is never scaled up.
    const int side = qMin(kSide, qMin(size.width(), size.height()));
    return QSize(side, side);
}

QList<QSize> BrandLogoIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return {QSize(kSide, kSide)};
}

QIconEngine* BrandLogoIconEngine::clone() const {
    auto* copy = new BrandLogoIconEngine;
    // Copies the drawn icon when there is one, so a clone does not draw the logo again.
    copy->m_icon = m_icon;
    return copy;
}

QString BrandLogoIconEngine::key() const {
    return QStringLiteral("BrandLogoIconEngine");
}

// Never null, even before the logo is drawn, so the icon is not treated as empty while it is still
// undrawn.
bool BrandLogoIconEngine::isNull() {
    return false;
}
