#include "FiniteSetting.h"

#include "core/Settings.h"

#include <cmath>

double finiteSetting(const Settings& settings, const QString& key, double fallback) {
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}
