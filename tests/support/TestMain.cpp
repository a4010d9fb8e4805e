// One main for every test program: a QApplication on the offscreen platform, so that widget
// tests, coroutines and network replies all run on a real event loop.
#include "ApiRequestFrame.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TavrinTests"));
    QApplication::setApplicationName(QStringLiteral("tavrin-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Requests a test left running (a sign-out nobody waits for) end here, and their coroutines
    // finish, rather than stay suspended until exit, where the leak checker would count them.
    delete ApiRequestFrame::threadManager();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return result;
}
