#include "AppearanceSetting.h"

AppearanceSetting::AppearanceSetting(Settings* settings, QObject* parent)
    : QObject(parent), m_settings(settings) {}

Settings& AppearanceSetting::settings() const {
    if (m_settings)
        return *m_settings;
    if (!m_ownSettings)
        m_ownSettings = std::make_unique<Settings>();
    return *m_ownSettings;
}

int AppearanceSetting::value() const {
    bool ok = false;
    const int stored = settings().value(QLatin1String(key)).toInt(&ok);
    return ok ? stored : 0;
}

void AppearanceSetting::setValue(int value) {
    const int old = this->value();
    if (old == value && settings().contains(QLatin1String(key)))
        return;
    settings().setValue(QLatin1String(key), value);
    if (old != value)
        Q_EMIT valueChanged(value);
}

void AppearanceSetting::toggle() {
    setValue(value() == 2 ? 1 : 2);
}
