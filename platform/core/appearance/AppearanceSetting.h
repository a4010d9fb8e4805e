#pragma once

#include "AppearanceMode.h"
#include "core/Settings.h"

#include <QObject>
#include <QPointer>
#include <memory>

// The appearance choice kept in the settings under "appearanceMode" (an integer, 0 when absent).
// Whoever changes the choice writes through this object, so that the root view hears of it at once.
class AppearanceSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    static constexpr auto key = "appearanceMode";

    // settings: where the value lives; the program's default settings when null. Not owned.
    explicit AppearanceSetting(Settings* settings = nullptr, QObject* parent = nullptr);

    int value() const;
    AppearanceMode mode() const { return appearanceModeFromSetting(value()); }
    // Stores the value; valueChanged is emitted only when it differs from the stored one.
    void setValue(int value);

    // The shell's appearance toggle: 1 when the value is 2, else 2.
    void toggle();
    // The shell's "Follow System" item: 0.
    void followSystem() { setValue(0); }

Q_SIGNALS:
    void valueChanged(int value);

private:
    Settings& settings() const;

    Settings* m_settings;
    mutable std::unique_ptr<Settings> m_ownSettings;
};
