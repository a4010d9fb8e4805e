#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The text helper's work (tavrin-pdf-text, started by TextHelperPool): the engine's own text of a
// range of a document's pages, as PageTextFrames frames handed to `write` one by one (which answers
// false when they can go nowhere: the helper then stops).
//
// The document is opened as PdfDocument opens one: the PDF engine's library from the folders
// PdfEngineLibrary searches, the file's bytes through a QFile, no password (a file encrypted with an
// empty user password opens, as the view renders it). The page-tree check PdfDocument makes first is
// not made: a document that reaches a helper was opened by the program already, and a helper whose
// engine never returns is ended by its time limit.
namespace TextHelperSide {

using Write = std::function<bool(const QByteArray& frame)>;

enum Exit : int {
    Read = 0,       // every page asked for was read (End written)
    Refused = 2,    // the engine could not open the document (Refused written)
    BadRequest = 3, // the arguments name no range of pages
    Unheard = 4,    // a frame could not be written
};

// Pages [first, end) of the file at path, clipped to the document's pages.
int run(const QString& path, int first, int end, const Write& write);

// The helper's arguments end with the file, the first page and the end of the range; what comes
// before them is the helper's own (a test helper's fault to play). Nothing when they do not parse.
struct Request {
    QString path;
    int first = 0;
    int end = 0;
};
bool parse(const QStringList& arguments, Request& request);

// Writes each frame whole to a file descriptor (the helper's standard output).
Write toDescriptor(int fd);

} // namespace TextHelperSide
