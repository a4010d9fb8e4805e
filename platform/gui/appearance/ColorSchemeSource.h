#pragma once

#include "appearance/AppearanceMode.h"

#include <QDBusVariant>
#include <QObject>
#include <optional>

// Where "follow the system" learns the desktop's preferred look.
class ColorSchemeSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The desktop's preference, or nothing when the desktop states none or cannot be asked.
    virtual std::optional<Appearance> preferred() const = 0;

Q_SIGNALS:
    // The desktop's preference changed while the program runs.
    void preferenceChanged();
};

// Asks the freedesktop settings portal over the session bus ("org.freedesktop.appearance"
// "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference) and follows its
// SettingChanged signal. Without a session bus or a portal it states no preference.
class PortalColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit PortalColorSchemeSource(QObject* parent = nullptr);

    std::optional<Appearance> preferred() const override { return m_preferred; }

    // The portal's number as a look: 1 dark, 2 light, anything else none.
    static std::optional<Appearance> fromPortalValue(uint value);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<Appearance> m_preferred;
};

// A fixed preference, for tests and for desktops without a portal.
class FixedColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit FixedColorSchemeSource(std::optional<Appearance> preferred = std::nullopt,
                                    QObject* parent = nullptr)
        : ColorSchemeSource(parent), m_preferred(preferred) {}

    std::optional<Appearance> preferred() const override { return m_preferred; }
    void setPreferred(std::optional<Appearance> preferred) {
        if (preferred == m_preferred)
            return;
        m_preferred = preferred;
        Q_EMIT preferenceChanged();
    }

private:
    std::optional<Appearance> m_preferred;
};
