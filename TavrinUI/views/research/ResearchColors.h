/*
 * Supplies the research screen's named colours as inline functions of a palette. Fixed RGB pairs
 * are chosen by AdaptiveColor::isDark, the palette's Highlight serves as the accent, and
 * withOpacity returns a copy of a colour with its alpha replaced, not scaled.
 */
#pragma once

#include "appearance/WindowAppearance.h"

#include <QColor>
#include <QPalette>

// The system colours the research screen names, in the light and dark looks.
namespace ResearchColors {

inline QColor purple(const QPalette& p) {
    return AdaptiveColor::isDark(p) ? QColor(191, 90, 242) : QColor(175, 82, 222);
}
inline QColor teal(const QPalette& p) {
    return AdaptiveColor::isDark(p) ? QColor(64, 200, 224) : QColor(48, 176, 199);
}
inline QColor green(const QPalette& p) {
    return AdaptiveColor::isDark(p) ? QColor(48, 209, 88) : QColor(40, 167, 69);
}
inline QColor yellow(const QPalette& p) {
    return AdaptiveColor::isDark(p) ? QColor(255, 214, 10) : QColor(255, 204, 0);
}
inline QColor accent(const QPalette& p) {
    return p.color(QPalette::Highlight);
}
inline QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(opacity);
    return color;
}

} // namespace ResearchColors
