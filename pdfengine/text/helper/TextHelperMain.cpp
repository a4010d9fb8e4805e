// tavrin-pdf-text FILE FIRST END: writes the PDF engine's own text of pages [FIRST, END) of FILE to
// standard output as PdfTextFrames frames, page by page. Started by the program (PdfTextHelpers), at
// the idle priority, so that an engine that hangs or crashes on a file costs only this process.

#include "pdfengine/PdfTextHelperRun.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char* argv[]) {
    PdfTextHelperRun::prepareProcess();
    QCoreApplication app(argc, argv);
    PdfTextHelperRun::Request request;
    if (!PdfTextHelperRun::parse(QCoreApplication::arguments().mid(1), request))
        return PdfTextHelperRun::BadRequest;
    return PdfTextHelperRun::run(request.path, request.first, request.end,
                                 PdfTextHelperRun::toDescriptor(STDOUT_FILENO));
}
