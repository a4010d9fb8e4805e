// One main for every test program: a QApplication on the offscreen platform, so that widget
// tests, coroutines and network replies all run on a real event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TavrinTests"));
    QApplication::setApplicationName(QStringLiteral("tavrin-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
