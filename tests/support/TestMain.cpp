// One main for every test program, on the offscreen platform, so that widget tests, coroutines and
// network replies all run on a real event loop: a QApplication where widgets are shown, else a
// QGuiApplication (the controller tests link no widgets).
#include "core/ApiRequestFrame.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#ifdef TAVRIN_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TavrinTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Requests a test left running (a sign-out nobody waits for) end here, and their coroutines
    // finish, rather than stay suspended until exit, where the leak checker would count them.
    delete ApiRequestFrame::threadManager();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return result;
}
