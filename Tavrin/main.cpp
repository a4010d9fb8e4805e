#include "FontConfigPreload.h"
#include "ProgramEnd.h"
#include "TavrinApp.h"
#include "TerminationSignals.h"
#include "pdf/PdfEngineThreads.h"

#include <QApplication>
#include <QLoggingCategory>
#include <memory>

int main(int argc, char* argv[]) {
    const FontConfigPreload fonts;
    // Usually never destroyed: the process ends without Qt's teardown once the program's own objects are
    // gone and what they save is written (ProgramEnd).
    auto app = std::make_unique<QApplication>(argc, argv);
    // QtPdf's search warns once for every case-insensitive hit whose case differs from the words
    // searched for: thousands of lines for a common word.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    // At the end, a render of a closed document is of no use: the application's end waits only for
    // what is saved (and QtPdf cannot stop a render, which on a scan takes seconds).
    PdfEngineThreads::leaveRunningWorkAtExit();
    int code = 0;
    {
        TavrinApp tavrin;
        // A desktop logout ends the program as Ctrl+Q does, so that what it saves at its end is saved.
        const TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, &tavrin, &TavrinApp::quit);
        tavrin.show();
        code = app->exec();
    }
    ProgramEnd::finishUnlessTeardownMatters(code);
    app.reset();
    return PdfEngineThreads::exitProcess(code);
}
