#pragma once

#include <memory>

class PageTextCache;
class TextHelperPool;

// What reads the engine's own text of open documents for their searches, one of each for the whole
// program (made on the GUI thread by whoever owns the program's long-lived objects) and handed to every
// PageRenderer: the pool of text helpers, which bounds how many run at once across documents, and the
// text kept on disk. No helpers: documents are searched by QtPdf alone.
struct PageTextSupply {
    std::shared_ptr<TextHelperPool> helpers;
    std::shared_ptr<const PageTextCache> cache; // null: nothing kept on disk
};
