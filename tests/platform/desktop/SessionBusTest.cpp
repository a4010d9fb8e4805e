#include "desktop/SessionBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SessionBus, MayBeReachableOnlyWhereLibdbusWouldLookForOne) {
    QTemporaryDir withBus;
    QTemporaryDir withoutBus;
    ASSERT_TRUE(withBus.isValid() && withoutBus.isValid());
    {
        // Only whether the socket's name is there matters here, not what it is.
        QFile socket(withBus.filePath(QStringLiteral("bus")));
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* what;
        QList<QPair<QString, QString>> variables;
        bool reachable;
    } cases[] = {
        {"nothing at all", {}, false},
        {"an address", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere"}}, true},
        {"the user's bus socket", {{"XDG_RUNTIME_DIR", withBus.path()}}, true},
        {"a runtime folder without a bus", {{"XDG_RUNTIME_DIR", withoutBus.path()}}, false},
        {"an empty runtime folder name", {{"XDG_RUNTIME_DIR", ""}}, false},
        {"an X11 display, where a bus may be started", {{"DISPLAY", ":0"}}, true},
        {"an empty display", {{"DISPLAY", ""}, {"XDG_RUNTIME_DIR", withoutBus.path()}}, false},
        {"a Wayland session without its bus", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(name, value);
        EXPECT_EQ(SessionBus::mayBeReachable(environment), c.reachable);
    }
}

} // namespace
