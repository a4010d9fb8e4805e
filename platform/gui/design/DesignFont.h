#pragma once

#include <QColor>
#include <QFont>

// Sizes on screens are given in design points. One design point is one device-independent pixel.
// Qt sizes fonts in typographic points against a logical 96 dpi, so a font of N design points gets
// the point size N × 72 / 96: on a 96-dpi screen it is exactly N pixels high per em, fractional sizes
// (12.5, 14.5) stay exact, and a desktop that scales its fonts scales ours with them. Every font of
// the program is made here, never with QFont::setPointSize directly.

enum class FontDesign { Default, Serif, Monospaced };

// The platform text styles the screens name, at their default sizes.
enum class TextStyle {
    LargeTitle,  // 34
    Title,       // 28
    Headline,    // 17, semibold
    Body,        // 17
    Callout,     // 16
    Subheadline, // 15
    Footnote,    // 13
    Caption,     // 12
    Caption2,    // 11
};

inline constexpr qreal kTypographicPointsPerDesignPoint = 72.0 / 96.0;

// The typographic point size for a font of designPoints.
constexpr qreal typographicPointSize(qreal designPoints) {
    return designPoints * kTypographicPointsPerDesignPoint;
}

// The system font (the application's default family) at designPoints, weight and design.
QFont designFont(qreal designPoints, QFont::Weight weight = QFont::Normal,
                 FontDesign design = FontDesign::Default);

// The font of a text style.
QFont textStyleFont(TextStyle style);
qreal textStyleDesignPoints(TextStyle style);

// A colour given as sRGB components from 0 to 1.
QColor srgb(qreal red, qreal green, qreal blue, qreal opacity = 1.0);
