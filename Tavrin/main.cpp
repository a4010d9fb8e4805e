#include "FontConfigPreload.h"
#include "SingleInstance.h"
#include "TavrinApp.h"
#include "TerminationSignals.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>
#include <memory>

int main(int argc, char* argv[]) {
    int code = 0;
    {
        const FontConfigPreload fonts;
        QApplication app(argc, argv);
        // QtPdf's search warns once for every case-insensitive hit whose case differs from the words
        // searched for: thousands of lines for a common word (the filter drops the one that no rule
        // reaches).
        QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
        const PdfSearchWarningFilter searchWarnings;
        // Work still on the pool at the end (the sign-in cards are drawn there, with fonts) finishes while
        // the application, and with it the font database, still stands: Qt waits for the pool only once
        // the font database is gone, and a font asked for then aborts the program.
        const auto poolFinished = qScopeGuard([] { QThreadPool::globalInstance()->waitForDone(); });
        QApplication::setOrganizationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
        // The account files live in Documents: a second program on them would lose the first one's saves.
        std::unique_ptr<SingleInstance> instance;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!documents.isEmpty() && QDir().mkpath(documents)) {
            instance = std::make_unique<SingleInstance>(documents);
            if (!instance->holdsFolder()) {
                if (!QCoro::waitFor(instance->askHolderToShow())) {
                    QMessageBox box(QMessageBox::Information, QStringLiteral("Tavrin"),
                                    QStringLiteral("Tavrin is already running."), QMessageBox::Ok);
                    box.setTextFormat(Qt::PlainText);
                    box.exec();
                }
                return 0;
            }
        }
        // At the end, a render of a closed document is of no use: the application's end waits only for
        // what is saved (and QtPdf cannot stop a render, which on a scan takes seconds).
        PdfEngineThreads::leaveRunningWorkAtExit();
        // Page helpers are started now, on a thread of their own, before the window is built (spares are
        // kept from then on), so that the first document finds one that has started, and no document
        // waits for a process to start.
        PdfEngineHelpers::shared();
        TavrinApp tavrin;
        if (instance)
            QObject::connect(instance.get(), &SingleInstance::showRequested, &tavrin, [&tavrin] {
                QMainWindow& window = tavrin.window();
                window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                window.raise();
                window.activateWindow();
            });
        // A desktop logout ends the program as Ctrl+Q does, so that what it saves at its end is saved.
        const TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, &tavrin, &TavrinApp::quit);
        tavrin.show();
        code = app.exec();
    }
    return PdfEngineThreads::exitProcess(code);
}
