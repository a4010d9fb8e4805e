#pragma once

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QColor>
#include <QPalette>

// The colours of the sign-in screen. The brand column is ink-dark in both looks; the form column
// stands on the window's own background, so its colours come from the palette of the look.
namespace SignInPalette {
inline QColor ink() {
    return srgb(0.086, 0.082, 0.059);
}
inline QColor inkText() {
    return srgb(0.957, 0.949, 0.925);
}
// Quiet text on the ink.
inline QColor inkFaint() {
    return srgb(0.553, 0.541, 0.514);
}
// The fill of the form's main buttons (white text on it reads in both looks).
inline QColor actionBlue() {
    return srgb(0.106, 0.373, 0.851);
}
// Texts in the action colour on the form's background.
inline QColor actionText(const QPalette& palette) {
    return AdaptiveColor::accentText(palette);
}
// The "Sign in with mobile number" button.
inline QColor mobileText(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? AdaptiveColor::accentText(palette) : srgb(0.106, 0.294, 0.659);
}
inline QColor mobileFill(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(0x6E, 0xA2, 0xFF, 36) : srgb(0.961, 0.973, 0.996);
}
inline QColor mobileBorder(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(0x6E, 0xA2, 0xFF, 110) : srgb(0.788, 0.835, 0.949);
}
} // namespace SignInPalette
