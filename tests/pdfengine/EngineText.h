#pragma once

// The PDF engine's own text of a file's pages handed to a document, as a helper process reads it: for
// tests that search with every page's text known.

#include "pdfengine/PdfDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>

namespace pdffixture {

inline void giveEngineText(PdfDocument& document, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument engine;
    engine.load(&buffer);
    for (int page = 0; page < engine.pageCount(); ++page)
        document.setPageText(page, engine.getAllText(page).text());
}

} // namespace pdffixture
