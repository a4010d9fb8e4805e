#pragma once

#include "appearance/WindowAppearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

// Renders a widget to "<test program folder>/screens/<name>.png" for a person to look at, after
// letting pending layout and palette changes land. Returns the file's path.
inline QString saveScreenshot(QWidget& widget, const QString& name) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screens"));
    const QString path = folder.filePath(QStringLiteral("screens/") + name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}

// Where a screenshot that a test renders itself should go.
inline QString screenshotPath(const QString& fileName) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screens"));
    return folder.filePath(QStringLiteral("screens/") + fileName);
}

// The contrast ratio of two colours (1 to 21): text needs 4.5, large text and symbols 3.
using AdaptiveColor::contrastRatio;

// What the window shows (the pixels kept from earlier paints and those painted again since, once the
// pending paints ran), to hold against paintedAfresh(): a change that repaints less than it altered
// leaves stale pixels. Exact only where a pixel's paint does not depend on the area painted with it:
// an image scaled smoothly does (a PDF page drawn from another zoom's render until its own comes
// differs by a shade), so compare once such work has landed.
inline QImage onScreen(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A paint of the whole window now.
inline QImage paintedAfresh(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The smallest rectangle holding every pixel where the two images differ (none: they are equal).
inline QRect differingArea(const QImage& a, const QImage& b) {
    QRect area;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// How a text is drawn, read back from the window's pixels: the lightness (0–255) of the area's
// background (its most common colour) and of its text (the pixel farthest from the background).
struct DrawnText {
    int background = 0;
    int text = 0;
};

inline DrawnText drawnText(QWidget& window, const QWidget& area) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect rect(QPointF(area.mapTo(&window, QPoint(0, 0))).toPoint() * scale, area.size() * scale);
    QHash<int, int> counts;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x)
            ++counts[image.pixelColor(x, y).lightness()];
    DrawnText drawn;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), drawn.background = it.key();
    drawn.text = drawn.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(it.key() - drawn.background) > std::abs(drawn.text - drawn.background))
            drawn.text = it.key();
    return drawn;
}

// How well a text or symbol stands out where it is drawn, read back from the window's pixels: the
// area's background is its most common colour, and its text the pixel of most contrast with that (the
// core of a stroke, which antialiasing leaves whole at text sizes). `part` narrows the area (in the
// area's own coordinates).
struct DrawnContrast {
    QColor background;
    QColor ink;
    double ratio = 1;
};

inline DrawnContrast drawnContrast(QWidget& window, const QWidget& area, QRect part = {}) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    if (part.isNull())
        part = area.rect();
    const QRect rect(QPointF(area.mapTo(&window, part.topLeft())).toPoint() * scale, part.size() * scale);
    QHash<QRgb, int> counts;
    for (int y = std::max(0, rect.top()); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, rect.left()); x <= rect.right() && x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    DrawnContrast drawn;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), drawn.background = QColor::fromRgb(it.key());
    drawn.ink = drawn.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), drawn.background);
        if (ratio > drawn.ratio)
            drawn.ratio = ratio, drawn.ink = QColor::fromRgb(it.key());
    }
    return drawn;
}

inline std::ostream& operator<<(std::ostream& out, const DrawnContrast& drawn) {
    return out << drawn.ink.name().toStdString() << " on " << drawn.background.name().toStdString() << " = "
               << drawn.ratio;
}
