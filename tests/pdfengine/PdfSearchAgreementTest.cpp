#include "PdfSearchFixtures.h"
#include "pdfengine/PdfDocument.h"

#include <QBuffer>
#include <QHash>
#include <QLoggingCategory>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace pdffixture;

// The needles a search is tried with on a page: every piece of one to four characters of the page's
// text as QtPdf reads it, and the words of the file's text (the text
// the file means to show among them), alone, two at a time (with one space and with two) and three at a
// time, and words and phrases with letters outside ASCII.
QSet<QString> piecesOf(const QString& text) {
    QSet<QString> needles;
    for (int length = 1; length <= 4; ++length) {
        for (int at = 0; at + length <= text.size(); ++at) {
            const QString piece = text.mid(at, length);
            // A typed needle holds no line end or other control character (on some QtPdf's search stops
            // the program or never ends).
            if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return !c.isPrint(); }))
                continue;
            needles.insert(piece);
        }
    }
    return needles;
}

QSet<QString> wordsOf(QPdfDocument& engine) {
    QSet<QString> needles;
    for (const char* word : {"file",       "office",     "flow",           "fluctuations", "quoted'",
                             "the court",  "qom-thesis", "Guitar",         "ABBA",         "words",
                             "istanbul",   "kelvin",     "order was",      "fi",           "order was passed",
                             "order  was", "court the",  "the court held", "or der",       "order",
                             "was passed"})
        needles.insert(QString::fromLatin1(word));
    for (const char16_t* word : {u"façade", u"FAÇADE", u"naïve", u"straße", u"STRASSE", u"İstanbul", u"Śrī",
                                 u"न्यायालय", u"न्याय", u"café", u"café", u"ç", u"no façade", u"σοφίασ"})
        needles.insert(QString::fromUtf16(word));
    for (int page = 0; page < engine.pageCount(); ++page) {
        const QStringList words = engine.getAllText(page).text().split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < words.size(); ++i) {
            needles.insert(words[i]);
            if (i + 1 < words.size()) {
                needles.insert(words[i] + QLatin1Char(' ') + words[i + 1]);
                needles.insert(words[i] + QLatin1String("  ") + words[i + 1]);
            }
            if (i + 2 < words.size())
                needles.insert(words[i] + QLatin1Char(' ') + words[i + 1] + QLatin1Char(' ') + words[i + 2]);
        }
    }
    return needles;
}

// A needle as the find bar searches for it (a space typed after a word finds that word).
QString asSearched(QString needle) {
    while (needle.size() > 1 && needle.endsWith(QLatin1Char(' ')) && !needle.trimmed().isEmpty())
        needle.chop(1);
    return needle;
}

// For every piece of every fixture's page text, the find bar's way of searching (pages ruled out and
// counted by our own reader, the rest searched by QtPdf) gives QtPdf's own hits on every page: before any
// page is read, and again once every page has been read ahead and its text asked of QtPdf (which on some
// pages gives its text byte-swapped), so that a page is never ruled out by text our reader did not read.
TEST(PdfSearchAgreement, FindBarGivesQtPdfsHitsOnEveryPage) {
    // QtPdf's search warns of every hit whose case differs from the needle's.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    int ruledOut = 0; // pages, needle by needle
    int ruledOutBeyondAscii = 0;
    int phrasesCounted = 0;
    for (const SearchFixture& fixture : searchFixtures()) {
        SCOPED_TRACE(fixture.name);
        QBuffer buffer;
        buffer.setData(fixture.bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument engine;
        engine.load(&buffer);
        ASSERT_EQ(engine.status(), QPdfDocument::Status::Ready);
        auto document = PdfDocument::open(fixture.bytes);
        ASSERT_TRUE(document);
        ASSERT_EQ(engine.pageCount(), document->pageCount());
        const QSet<QString> words = wordsOf(engine);
        QPdfSearchModel model;
        model.setDocument(&engine);
        // QtPdf's own hits, page by page.
        QList<QHash<QString, qsizetype>> expected(engine.pageCount());
        for (int page = 0; page < engine.pageCount(); ++page) {
            for (const QString& needle : piecesOf(engine.getAllText(page).text()) + words) {
                model.setSearchString(asSearched(needle));
                expected[page].insert(needle, model.resultsOnPage(page).size());
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                while (document->readTextAhead()) {
                }
                for (int page = 0; page < document->pageCount(); ++page)
                    document->characterCount(page);
            }
            int mismatches = 0; // reported
            for (int page = 0; page < engine.pageCount(); ++page) {
                for (auto it = expected[page].cbegin(); it != expected[page].cend(); ++it) {
                    // The find bar takes a page ruled out as empty and a page counted as counted, and
                    // asks QtPdf about the rest (find, which rules out by the same text).
                    const QString& needle = it.key();
                    std::optional<qsizetype> found;
                    if (document->rulesOut(needle, page))
                        found = 0;
                    else if (const std::optional<int> count = document->hitCount(needle, page))
                        found = *count;
                    if (found && *found != *it && ++mismatches <= 12)
                        ADD_FAILURE() << "pass " << pass << " page " << page << " \"" << qPrintable(needle)
                                      << "\": " << *found << " hits, QtPdf " << *it;
                    ruledOut += pass == 0 && found == 0;
                    const bool beyondAscii = std::any_of(needle.begin(), needle.end(),
                                                         [](QChar c) { return c.unicode() >= 0x80; });
                    ruledOutBeyondAscii += pass == 0 && found == 0 && beyondAscii;
                    phrasesCounted += pass == 0 && found > 0 && asSearched(needle).contains(QLatin1Char(' '));
                }
            }
        }
    }
    // Where our reader is sure, it rules pages out: the comparison above is not passed by doubting all.
    EXPECT_GT(ruledOut, 100);
    EXPECT_GT(ruledOutBeyondAscii, 100);
    EXPECT_GT(phrasesCounted, 10);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
