#pragma once

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QColor>
#include <QPalette>

// The colours of the notes panel by role, following the look.
namespace NotesStyle {

inline QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(opacity);
    return color;
}
inline QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}
inline QColor indigo(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(94, 92, 230) : QColor(88, 86, 214);
}
inline QColor yellow(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(255, 214, 10) : QColor(255, 204, 0);
}
inline QColor blue(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(10, 132, 255) : QColor(0, 122, 255);
}
inline QColor panelBackground(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(28, 28, 30) : QColor(242, 242, 247);
}
// The hairline around a card: black in light, white in dark, so that it shows on both.
inline QColor hairline(const QPalette& palette, qreal opacity) {
    return AdaptiveColor::isDark(palette) ? withAlpha(Qt::white, opacity) : withAlpha(Qt::black, opacity);
}

} // namespace NotesStyle
