#pragma once

#include <QString>

// What the appearance toggle shows for a stored "appearanceMode" (0 follows the system, 1 light,
// 2 dark; any other value counts as 0) and what a click stores.
struct AppearanceToggleLook {
    QString systemImage;
    QString helpText;
    QString accessibleName;
    int clickStores = 2;
    bool followSystemEnabled = true; // the "Follow System" menu item

    static AppearanceToggleLook forMode(int mode);

    bool operator==(const AppearanceToggleLook&) const = default;
};
