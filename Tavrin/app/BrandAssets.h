#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <optional>

// The program's picture assets, drawn by the program itself: the logo ("BrandLogo") and an
// optional hero picture ("HeroPhoto") for the sign-in brand column.
namespace BrandAssets {

// The logo at side × side device-independent pixels: a blue rounded square holding a white
// page with a highlighted line.
QPixmap brandLogo(int side, qreal devicePixelRatio = 1.0);
// The same as an image, which may be drawn on any thread.
QImage brandLogoImage(int side, qreal devicePixelRatio = 1.0);

// The hero picture, when the program has one; looked up each time the brand column is drawn.
// The program ships without one, so the column draws its sample of the product instead.
std::optional<QImage> heroPhoto();
void setHeroPhoto(std::optional<QImage> image);

// A hero picture of our own: a court building against an evening sky, drawn at size.
QImage paintedHero(QSize size);

} // namespace BrandAssets
