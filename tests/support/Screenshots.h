#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <cstdlib>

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
