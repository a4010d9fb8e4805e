/*
 * Guesses from environment variables and one file check whether a D-Bus session bus could exist.
 */
#include "SessionBus.h"

#include <QDir>
#include <QFileInfo>

namespace SessionBus {

bool mayBeReachable(const QProcessEnvironment& environment) {
    // Any DBUS_SESSION_BUS_ADDRESS counts, even an empty one, while DISPLAY must be non-empty.
    if (environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) ||
        !environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return true;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

bool mayBeReachable() {
    // Computed on the first call only, so later changes to the environment are not seen.
    static const bool reachable = mayBeReachable(QProcessEnvironment::systemEnvironment());
    return reachable;
}

} // namespace SessionBus
