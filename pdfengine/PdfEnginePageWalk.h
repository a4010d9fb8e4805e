#pragma once

#include <QByteArrayView>
#include <vector>

// One definition of an object: where its value begins, in the file or in an object stream's data.
// A file may define an object several times (updates, damage); every definition found is given.
struct PdfObjectDefinition {
    int number = 0;
    QByteArrayView data;
    qsizetype valueAt = 0;
};

// What the PDF engine's check that a page is there would meet on its walk down the page tree.
enum class PdfEngineWalk {
    Ends,      // every walk ends: no node of the tree leads back to itself, none is absurdly deep
    MayLoop,   // some node may lead back to itself, lies deeper than any real file's, or is reached
               // by so many ways that the walk through them takes far too long
    TooCostly, // reading the nodes the engine's way would look through far too much
};

// QtPdf's engine checks that a page is there by walking down the tree towards it, reading each node
// with its own lenient parser, which steps over words it cannot use and runs a dictionary on past a
// lone ">" or a missing "endobj" into the next object's text. When the walk goes 1024 levels deep
// before it counts the page (a /Pages node that is its own descendant, directly, through an array
// object its /Kids names, or through its parent's), the check answers "not there yet", and QtPdf asks
// again for ever, holding its process-wide lock: its load never returns, nor does any later one.
//
// Reads every definition given the engine's way and joins the /Kids of all definitions of an object,
// so that whichever definition the engine takes, its walk is one of the walks looked at: MayLoop
// when any node, reached from anywhere, leads back to itself, lies more than maxDepth levels down, or
// is walked through in more than maxSteps steps (shared nodes are walked once for each way to them,
// which takes the engine as long as a loop). Linear in the bytes read, which are bounded by lexBudget.
PdfEngineWalk pdfEnginePageWalk(const std::vector<PdfObjectDefinition>& definitions, int maxDepth,
                                qsizetype maxSteps, qsizetype lexBudget);

// Where the value of an object whose "n g obj" header starts at `offset` begins, read as the engine
// reads a header, or -1 where none starts there.
qsizetype pdfEngineValueAfterHeader(QByteArrayView bytes, qsizetype offset);
