#pragma once

#include "appearance/AppearanceMode.h"

#include <QPalette>
#include <QSize>
#include <optional>

class ColorSchemeSource;
class QWidget;

// How windows look: the Fusion style with our own light and dark palettes, applied to the whole
// program, plus the window-wide adjustments made with it. "Scenes" are the program's main windows
// (the ones the root view lives in); dialogs and menus are not scenes.
namespace WindowAppearance {

inline constexpr QSize kMinimumSceneSize{900, 620};

QPalette palette(Appearance appearance);

// The look a choice gives: forced light or dark, else the desktop's preference, else light.
Appearance resolve(AppearanceMode mode, std::optional<Appearance> systemPreference);

// Sets the Fusion style (once) and the palette of the resolved look on the application; then, for
// every scene window, hides its title and styles its bars (styleNavigationBars).
void apply(AppearanceMode mode, const ColorSchemeSource* system);

// The look currently applied to the application.
Appearance current();

// Gives every scene window its minimum size of 900 × 620; the maximum is not touched.
void applyMinimumSize();

void markAsScene(QWidget* window);
bool isScene(const QWidget* window);
QList<QWidget*> sceneWindows();

// Depth first, a widget before its children: every tool bar gets the window background and
// label-coloured text.
void styleNavigationBars(QWidget* root);

} // namespace WindowAppearance

// The platform's adaptive colours, derived from a palette so that they follow the look. Every text
// colour here (and the palettes' text roles, placeholders included) reads at 4.5:1 or more on the
// window, base and grouped backgrounds of its look.
namespace AdaptiveColor {
bool isDark(const QPalette& palette);
// The accent for text and thin symbols on the look's backgrounds (the palette's link colour).
// QPalette::Highlight is the accent for fills: white text on it reads at 4.5:1, but in the dark look
// it is too dark to be text itself.
QColor accentText(const QPalette& palette);
QColor label(const QPalette& palette);
QColor secondaryLabel(const QPalette& palette);
QColor tertiaryLabel(const QPalette& palette);
QColor separator(const QPalette& palette);
QColor systemBackground(const QPalette& palette);
QColor systemRed(const QPalette& palette);
// The grouped-form backgrounds: behind the sections, and of a section.
QColor groupedBackground(const QPalette& palette);
QColor groupedSectionBackground(const QPalette& palette);

// The opaque colour that `top` (which may be translucent) shows when drawn over opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom);
// The contrast ratio of two opaque colours as the web's accessibility guidelines define it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `ink` when it reads at `ratio` on `background`; else `ink` moved towards black (on a light
// background) or white (on a dark one) by as little as reaches `ratio`, so that it keeps its hue.
QColor readableOn(const QColor& ink, const QColor& background, double ratio = 4.5);
} // namespace AdaptiveColor
