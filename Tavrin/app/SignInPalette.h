#pragma once

#include "design/DesignFont.h"

#include <QColor>

// The fixed colours of the sign-in screen: the same in the light and the dark look.
namespace SignInPalette {
inline QColor ink() {
    return srgb(0.086, 0.082, 0.059);
}
inline QColor inkText() {
    return srgb(0.957, 0.949, 0.925);
}
inline QColor inkFaint() {
    return srgb(0.553, 0.541, 0.514);
}
inline QColor actionBlue() {
    return srgb(0.106, 0.373, 0.851);
}
// Captions above the fields.
inline QColor caption() {
    return srgb(0.306, 0.298, 0.278);
}
// The "Sign in with mobile number" button.
inline QColor mobileText() {
    return srgb(0.106, 0.294, 0.659);
}
inline QColor mobileFill() {
    return srgb(0.961, 0.973, 0.996);
}
inline QColor mobileBorder() {
    return srgb(0.788, 0.835, 0.949);
}
} // namespace SignInPalette
