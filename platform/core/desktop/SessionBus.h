#pragma once

#include <QProcessEnvironment>

// Whether a D-Bus session bus can be reached at all, by the places libdbus looks for one: an address
// in DBUS_SESSION_BUS_ADDRESS, the user's bus socket ("bus" in XDG_RUNTIME_DIR), or an X11 display
// for which one may be started. Without any of them, every attempt to connect fails, after starting
// Qt's D-Bus thread and, for the keyring, after probing for its libraries: callers skip the attempt.
// When in doubt it answers yes.
namespace SessionBus {

bool mayBeReachable(const QProcessEnvironment& environment);
// For this process's environment (read once).
bool mayBeReachable();

} // namespace SessionBus
