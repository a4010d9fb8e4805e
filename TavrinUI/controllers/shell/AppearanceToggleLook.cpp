#include "AppearanceToggleLook.h"

AppearanceToggleLook AppearanceToggleLook::forMode(int mode) {
    switch (mode) {
    case 2:
        return {QStringLiteral("sun.max"), QStringLiteral("Switch to light"),
                QStringLiteral("Switch to light appearance"), 1, true};
    case 1:
        return {QStringLiteral("moon"), QStringLiteral("Switch to dark"),
                QStringLiteral("Switch to dark appearance"), 2, true};
    default:
        return {QStringLiteral("circle.lefthalf.filled"),
                QStringLiteral("Following the system \u2014 click for dark"),
                QStringLiteral("Switch to dark appearance"), 2, mode != 0};
    }
}
