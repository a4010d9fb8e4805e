#include "FontConfigPreload.h"
#include "TavrinApp.h"
#include "pdf/PdfEngineThreads.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char* argv[]) {
    int code = 0;
    {
        const FontConfigPreload fonts;
        QApplication app(argc, argv);
        // QtPdf's search warns once for every case-insensitive hit whose case differs from the words
        // searched for: thousands of lines for a common word.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
        QApplication::setOrganizationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
        // At the end, a render of a closed document is of no use: the application's end waits only for
        // what is saved (and QtPdf cannot stop a render, which on a scan takes seconds).
        PdfEngineThreads::leaveRunningWorkAtExit();
        TavrinApp tavrin;
        tavrin.show();
        code = app.exec();
    }
    return PdfEngineThreads::exitProcess(code);
}
