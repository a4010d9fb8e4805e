#pragma once

// What the tests of reading a document's text out of process share: documents, the engine's own text
// of their pages read in this process, and a reading followed to its end.

#include "AsyncTest.h"
#include "PdfFixture.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/text/PageTextReading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pdftext {

// Pages of two lines each that say which page they are, so that a page's text given for another shows.
inline QByteArray numberedPages(int count) {
    QList<pdffixture::Page> pages;
    for (int page = 0; page < count; ++page) {
        pdffixture::Page p;
        p.lines = {{72, 700, 12, QStringLiteral("Page %1 of the record of proceedings").arg(page + 1)},
                   {72, 680, 12, QStringLiteral("order %1 passed on day %2").arg(page * 7).arg(page % 31)}};
        pages.append(p);
    }
    return pdffixture::makePdf(pages);
}

// The engine's own text of every page, read here as the view's document reads it, and its count of
// each page's characters (what a helper gives with the text).
inline QList<QString> engineTexts(const QByteArray& bytes, QList<int>* counts = nullptr) {
    QList<QString> texts;
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engine)
        return texts;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!(*engine)->load(&buffer))
        return texts;
    for (int page = 0; page < (*engine)->pageCount(); ++page) {
        const PdfEngineSelection all = (*engine)->allText(page);
        texts.append(all.text);
        if (counts)
            counts->append(all.valid ? all.endIndex - all.startIndex : 0);
    }
    return texts;
}

// The program's helpers, at the normal priority: other tests keep the machine busy.
inline std::shared_ptr<TextHelperPool> realHelpers(int maxHelpers = 0) {
    TextHelperSettings settings;
    settings.maxHelpers = maxHelpers;
    settings.niceness = 0;
    return std::make_shared<TextHelperPool>(settings);
}

// Helpers that must not be needed: any page asked of them is left unread.
inline std::shared_ptr<TextHelperPool> noHelpers(const QTemporaryDir& folder) {
    TextHelperSettings settings;
    settings.program = folder.filePath(QStringLiteral("no-such-helper"));
    return std::make_shared<TextHelperPool>(settings);
}

// A document opened from a file, or from bytes in memory (as a download kept in memory is).
inline std::shared_ptr<PdfDocument> documentAt(const QString& path) {
    auto loaded = PdfDocument::load(path);
    return loaded ? std::shared_ptr<PdfDocument>(std::move(loaded).value()) : nullptr;
}

inline std::shared_ptr<PdfDocument> documentOf(const QByteArray& bytes) {
    return std::shared_ptr<PdfDocument>(PdfDocument::open(bytes));
}

// Until what a reading keeps is on disk.
inline void waitForKeeping() {
    QThreadPool::globalInstance()->waitForDone();
}

inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Whether a reading has finished, followed from its start.
inline std::shared_ptr<bool> follow(PageTextReading& texts) {
    auto finished = std::make_shared<bool>(false);
    QObject::connect(&texts, &PageTextReading::finished, &texts, [finished] { *finished = true; });
    return finished;
}

// Starts the reading and waits (bounded) for its end and for every page it read to be in the document.
inline void readToEnd(PageTextReading& texts) {
    const auto finished = follow(texts);
    texts.start();
    EXPECT_TRUE(waitUntil([&] { return *finished; }));
    texts.waitUntilHandedOver();
}

} // namespace pdftext
