#include "BriefFontSize.h"

#include "FiniteSetting.h"
#include "core/Settings.h"

#include <algorithm>

namespace BriefFontSize {

double stored(const Settings& settings) {
    const double value = finiteSetting(settings, QLatin1String(kKey), kDefault);
    return value > 0 ? value : kDefault;
}

void store(Settings& settings, double size) {
    settings.setValue(QLatin1String(kKey), size);
}

std::optional<double> stepped(double current, double delta) {
    const double next = std::min(std::max(current + delta, kSmallest), kLargest);
    if (next == current)
        return std::nullopt;
    return next;
}

bool canShrink(double current) {
    return current > kSmallest;
}
bool canGrow(double current) {
    return current < kLargest;
}

} // namespace BriefFontSize
