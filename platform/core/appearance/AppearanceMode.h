#pragma once

// The two looks a window can have.
enum class Appearance { Light, Dark };

// The stored appearance choice ("appearanceMode" in the settings): 1 forces light, 2 forces dark,
// any other value (0 by default) follows the system.
enum class AppearanceMode { FollowSystem, Light, Dark };

constexpr AppearanceMode appearanceModeFromSetting(int value) {
    switch (value) {
    case 1:
        return AppearanceMode::Light;
    case 2:
        return AppearanceMode::Dark;
    default:
        return AppearanceMode::FollowSystem;
    }
}
