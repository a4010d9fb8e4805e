// tavrin-pdf-helper: the PDF engine of one of the program's documents. The program starts it ahead of
// need (PdfEngineHelpers) with its end of a socket as descriptor 3, hands it the document and calls it
// there (PdfHelperServe), so that an engine that hangs, crashes or grows on a file costs only this
// process, which the program kills at its time limit or when the document closes.

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/helper/PdfHelperServe.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

constexpr int kSocketFd = 3;
constexpr int kNoEngine = 5;

} // namespace

// Its end with the program, its address-space bound and its priority are set by its launcher before it
// runs (HelperLauncher).
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // QtPdf's search warns for every hit whose case differs from the needle's, as in the program.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    const PdfSearchWarningFilter searchWarnings;
    // Loaded before the first call comes, so that a helper started ahead is ready.
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engine)
        return kNoEngine;
    return PdfHelperServe::serve(FileDescriptor(kSocketFd), std::move(engine).value());
}
