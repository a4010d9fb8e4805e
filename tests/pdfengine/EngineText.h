#pragma once

// The PDF engine's own text of a file's pages handed to a document, as a helper process reads it: for
// tests that search with every page's text known.

#include "pdfengine/PdfDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>

namespace pdffixture {

// With the engine's count of each page's characters too, or with the text alone.
inline void giveEngineText(PdfDocument& document, const QByteArray& bytes, bool withCounts = false) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument engine;
    engine.load(&buffer);
    for (int page = 0; page < engine.pageCount(); ++page) {
        const QPdfSelection all = engine.getAllText(page);
        document.setPageText(page, all.text(), withCounts ? (all.isValid() ? all.endIndex() : 0) : -1);
    }
}

} // namespace pdffixture
