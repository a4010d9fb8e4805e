// tavrin-pdf-text FILE FIRST END: writes the PDF engine's own text of pages [FIRST, END) of FILE to
// standard output as PageTextFrames frames, page by page. Started by the program (TextHelperPool, through
// its HelperLauncher, which has set its priority, its memory bound and its end with the program), so
// that an engine that hangs or crashes on a file costs only this process.

#include "pdfengine/text/TextHelperSide.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TextHelperSide::Request request;
    if (!TextHelperSide::parse(QCoreApplication::arguments().mid(1), request))
        return TextHelperSide::BadRequest;
    return TextHelperSide::run(request.path, request.first, request.end,
                               TextHelperSide::toDescriptor(STDOUT_FILENO));
}
