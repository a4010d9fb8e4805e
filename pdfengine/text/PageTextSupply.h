#pragma once

#include <memory>

class PdfTextCache;
class PdfTextHelpers;

// What reads the engine's own text of open documents for their searches, one of each for the whole
// program (made on the GUI thread by whoever owns the program's long-lived objects) and handed to every
// PageRenderer: the pool of text helpers, which bounds how many run at once across documents, and the
// text kept on disk. No helpers: documents are searched by QtPdf alone.
struct PdfTextSupply {
    std::shared_ptr<PdfTextHelpers> helpers;
    std::shared_ptr<const PdfTextCache> cache; // null: nothing kept on disk
};
