#pragma once

#include "LibraryStore.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace standin {

// A sentence-sized piece of a document's text, with its 1-based page.
struct Passage {
    QString document;
    int page = 1;
    QString text;
};

// The text of each page of a PDF file, or nothing readable (not a PDF) as an empty list.
// Serialised: the PDF library is not used from two threads at once.
QStringList pdfPageTexts(const QString& path);

// The passages of the files, in file and page order.
std::vector<Passage> passagesOf(const std::vector<DocumentFile>& files);

// The lower-case words of at least three letters that carry meaning (common words left out).
QStringList meaningfulWords(const QString& text);

// Up to `count` passages that share the most words with the question, best first; ties keep the
// documents' order. Passages sharing no word are never picked.
std::vector<Passage> bestPassages(const std::vector<Passage>& passages, const QString& question, int count);

} // namespace standin
