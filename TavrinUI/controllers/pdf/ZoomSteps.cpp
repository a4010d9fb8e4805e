#include "ZoomSteps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZoomSteps {

namespace {

constexpr std::array kLevels = {0.1,  0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                1.25, 1.5,  1.75, 2.0, 2.5,  3.0,  4.0, 5.0, 6.0, 8.0};
// Levels closer than this to the zoom count as the zoom itself (rounding of fit-width zooms).
constexpr double kSame = 0.005;

} // namespace

double step(double zoom, int direction) {
    if (!std::isfinite(zoom))
        return 1.0;
    if (direction > 0) {
        for (double level : kLevels)
            if (level > zoom + kSame)
                return level;
        return kMaximum;
    }
    if (direction < 0) {
        for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it)
            if (*it < zoom - kSame)
                return *it;
        return kMinimum;
    }
    return std::clamp(zoom, kMinimum, kMaximum);
}

int percent(double zoom) {
    return int(std::lround(zoom * 100));
}

} // namespace ZoomSteps
