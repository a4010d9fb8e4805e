#pragma once

#include "core/FileDescriptor.h"
#include "pdfengine/PdfEngineDocument.h"
#include "pdfengine/helper/PageImageFiles.h"
#include "pdfengine/helper/PdfHelperCalls.h"

#include <QByteArray>
#include <memory>

// The page helper's side (tavrin-pdf-helper, started by PdfEngineHelpers): answers the program's calls
// on one document with the engine's own answers, one call at a time, until the program hangs up. The
// first call opens the document, whose descriptor comes with it; each later one asks of its pages
// (PdfHelperCalls). A page's image goes back as a sealed memory file (memfd) at least its size, with the
// page laid on white paper at its start, kept here for the next page (PageImageFiles): the program copies
// the image out before it calls again.
// An answer larger than a frame may be goes back as TooLarge.
namespace PdfHelperServe {

enum Exit : int {
    HungUp = 0,  // the program closed its end: the document is done with
    BadCall = 3, // a call that is none, out of turn, or with a descriptor it should not have
    Unheard = 4, // an answer could not be sent
};

// `engine`: a new, empty document of the engine (made before the program's first call, so that a helper
// started ahead has the engine's library loaded by the time a document comes). `ready`, when open: one
// byte is written there once the image file is readied before any call came, and it is closed either
// way then, so that the program can tell a ready helper from one still starting.
int serve(FileDescriptor socket, std::unique_ptr<PdfEngineDocument> engine, FileDescriptor ready = {});

// The answer to one call after Open on the engine's document (`search` is made by the first Find), and
// an Image's memory file, one of `images` (-1 with any other answer).
struct Answered {
    PdfHelperCalls::Answer answer;
    int image = -1;
};
Answered answer(const PdfHelperCalls::Call& call, PdfEngineDocument& engine,
                std::unique_ptr<PdfEngineSearch>& search, PageImageFiles& images);
// The answer's frame, or TooLarge's when it would be longer than a frame may be.
QByteArray frameOf(const PdfHelperCalls::Answer& answer, quint32 number);

} // namespace PdfHelperServe
