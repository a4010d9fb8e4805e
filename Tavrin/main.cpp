#include "TavrinApp.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // QtPdf's search warns once for every case-insensitive hit whose case differs from the words
    // searched for: thousands of lines for a common word.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    TavrinApp tavrin;
    tavrin.show();
    return app.exec();
}
