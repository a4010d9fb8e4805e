#pragma once

// What the tests of reading a document's text out of process share: documents, the engine's own text
// of their pages read in this process, and a reading followed to its end.

#include "AsyncTest.h"
#include "PdfFixture.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfPageTexts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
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
    if ((*engine)->load(&buffer) != PdfEngineLoad::Loaded)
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
inline std::shared_ptr<PdfTextHelpers> realHelpers(int maxHelpers = 0) {
    PdfTextHelperSettings settings;
    settings.maxHelpers = maxHelpers;
    settings.idle = false;
    return std::make_shared<PdfTextHelpers>(settings);
}

// Helpers that must not be needed: any page asked of them is left unread.
inline std::shared_ptr<PdfTextHelpers> noHelpers(const QTemporaryDir& folder) {
    PdfTextHelperSettings settings;
    settings.program = folder.filePath(QStringLiteral("no-such-helper"));
    return std::make_shared<PdfTextHelpers>(settings);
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

// What a reading delivered, followed from its start.
struct Delivered {
    QList<std::optional<QString>> pages;
    QList<int> counts; // as delivered with each page; -2 for a page not delivered
    int twice = 0;     // pages delivered more than once
    bool finished = false;
};

inline std::shared_ptr<Delivered> follow(PdfPageTexts& texts) {
    auto delivered = std::make_shared<Delivered>();
    delivered->pages.resize(texts.pageCount());
    delivered->counts.fill(-2, texts.pageCount());
    QObject::connect(&texts, &PdfPageTexts::pageText, &texts,
                     [delivered](int page, const QString& text, int characterCount) {
                         if (delivered->pages[page])
                             ++delivered->twice;
                         delivered->pages[page] = text;
                         delivered->counts[page] = characterCount;
                     });
    QObject::connect(&texts, &PdfPageTexts::finished, &texts, [delivered] { delivered->finished = true; });
    return delivered;
}

// Starts the reading and waits (bounded) for its end.
inline std::shared_ptr<Delivered> readToEnd(PdfPageTexts& texts) {
    auto delivered = follow(texts);
    texts.start();
    EXPECT_TRUE(waitUntil([&] { return delivered->finished; }));
    return delivered;
}

inline int pagesDelivered(const Delivered& delivered) {
    return int(std::count_if(delivered.pages.begin(), delivered.pages.end(),
                             [](const auto& p) { return p.has_value(); }));
}

} // namespace pdftext
