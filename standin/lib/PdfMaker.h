#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace standin {

// Draws plain text documents as real PDFs with QPdfWriter: A4 pages, a bold title, wrapped
// paragraphs that flow onto further pages, and a page number at the foot of each page. A
// paragraph that is exactly "\f" starts a new page. Safe to call from the server's worker
// threads (calls are serialised); needs a QGuiApplication for its fonts.
QByteArray makePdf(const QString& title, const QStringList& paragraphs);

// A PDF of exactly `pages` pages, each headed by the title and holding a few paragraphs of
// formal filler text, for seeded case files and uploads.
QByteArray makeSamplePdf(const QString& title, int pages);

} // namespace standin
