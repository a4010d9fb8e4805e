#include "EngineText.h"
#include "PdfSearchFixtures.h"
#include "QtPdfMatchModel.h"
#include "SourceTree.h"
#include "pdfengine/PdfDocument.h"

#include <QBuffer>
#include <QFile>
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
// the file means to show among them), alone, two at a time (with one space and with two), three at a
// time and two apart after a space, and words and phrases with letters outside ASCII.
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

// Phrases whose first word recurs within itself: QtPdf's search, having found the first word and not
// the rest, goes on looking after that word, so that it misses a hit starting within it ("1.1 Right"
// in "1.1.1 Right").
const char16_t* const overlappingPhrases[] = {u"1.1 Right", u"1.1 right", u"00 and", u"0 and",   u"00 and 00",
                                              u"a b a",     u"b a b a",   u"1.1.1",  u"1.1.2024"};

QSet<QString> wordsOf(QPdfDocument& engine) {
    QSet<QString> needles;
    for (const char16_t* phrase : overlappingPhrases)
        needles.insert(QString::fromUtf16(phrase));
    // Every printable ASCII character: one the text QtPdf hands out lacks (cut short) but its search
    // finds shows here.
    for (char c = '!'; c <= '~'; ++c)
        needles.insert(QString(QLatin1Char(c)));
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
            if (i + 2 < words.size()) {
                needles.insert(words[i] + QLatin1Char(' ') + words[i + 1] + QLatin1Char(' ') + words[i + 2]);
                // After a space at its start, a needle's words are found apart.
                needles.insert(QLatin1Char(' ') + words[i] + QLatin1Char(' ') + words[i + 2]);
            }
        }
    }
    return needles;
}

QByteArray encryptedFixture(const char* name) {
    QFile file(sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixtures, files that open without a password although encrypted (the engine decrypts them; the
// page-tree check reads them as they are), and lines whose phrases overlap themselves.
QList<SearchFixture> agreementFixtures() {
    QList<SearchFixture> fixtures = searchFixtures();
    fixtures.append({"encrypted, RC4", encryptedFixture("rc4-128.pdf")});
    fixtures.append({"encrypted, AES-256", encryptedFixture("aes-256.pdf")});
    fixtures.append({"overlapping phrases", unicodePages({{{72, 700, u"1.1.1 Right of appeal"_qs},
                                                           {72, 686, u"00 and 00 and 000 and"_qs},
                                                           {72, 672, u"a b a b a; 1.1.2024"_qs}}})});
    return fixtures;
}

// A needle as the find bar searches for it (a space typed after a word finds that word).
QString asSearched(QString needle) {
    while (needle.size() > 1 && needle.endsWith(QLatin1Char(' ')) && !needle.trimmed().isEmpty())
        needle.chop(1);
    return needle;
}

// For every piece of every fixture's page text, and words and phrases, the find bar's way of searching
// (pages ruled out by the engine's own text of them, the rest searched by QtPdf) gives QtPdf's own hits
// on every page: a page ruled out has none, whether the engine's count of the page's characters is given
// with its text or not. Before any page's text is known, no page is ruled out.
TEST(PdfSearchAgreement, APageRuledOutHasNoHitInQtPdf) {
    // QtPdf's search warns of every hit whose case differs from the needle's.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    int ruledOut = 0; // pages, needle by needle
    int ruledOutBeyondAscii = 0;
    for (const SearchFixture& fixture : agreementFixtures()) {
        SCOPED_TRACE(fixture.name);
        ASSERT_FALSE(fixture.bytes.isEmpty());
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
        // The model of QtPdf's matching, on QtPdf's text of a page, gives QtPdf's count, for needles a
        // user can type, where the text is whole (no mark of an unmapped glyph, which cuts it short or
        // turns it byte for byte, and a space or line end to show it the right way round).
        int modelMismatches = 0;
        for (int page = 0; page < engine.pageCount(); ++page) {
            const QString text = engine.getAllText(page).text();
            if (text.contains(QChar(0xFFFE)) || text.contains(QChar(0xFEFF)) ||
                !(text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n'))))
                continue;
            for (auto it = expected[page].cbegin(); it != expected[page].cend(); ++it) {
                if (std::any_of(it.key().begin(), it.key().end(), [](QChar c) { return c.unicode() < 0x20; }))
                    continue;
                const int modelled = qtpdfmodel::hits(text, asSearched(it.key()));
                if (modelled != *it && ++modelMismatches <= 12)
                    ADD_FAILURE() << "page " << page << " \"" << qPrintable(it.key())
                                  << "\": the model finds " << modelled << ", QtPdf " << *it;
            }
        }
        // Pass 0: no page known; 1: the engine's texts; 2: with its counts of the pages' characters.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass > 0)
                giveEngineText(*document, fixture.bytes, pass == 2);
            int mismatches = 0; // reported
            for (int page = 0; page < engine.pageCount(); ++page) {
                for (auto it = expected[page].cbegin(); it != expected[page].cend(); ++it) {
                    const QString& needle = it.key();
                    const bool out = document->rulesOut(needle, page);
                    if (out && (pass == 0 || *it != 0) && ++mismatches <= 12)
                        ADD_FAILURE() << "pass " << pass << " page " << page << " \"" << qPrintable(needle)
                                      << "\" ruled out, QtPdf finds " << *it;
                    ruledOut += out;
                    const bool beyondAscii = std::any_of(needle.begin(), needle.end(),
                                                         [](QChar c) { return c.unicode() >= 0x80; });
                    ruledOutBeyondAscii += out && beyondAscii;
                }
            }
        }
    }
    // The comparison above is not passed by ruling nothing out.
    EXPECT_GT(ruledOut, 10000);
    EXPECT_GT(ruledOutBeyondAscii, 100);
    QLoggingCategory::setFilterRules(QString());
}

// The find bar's hits for phrases whose first word overlaps itself are QtPdf's own, page by page, with
// every page's text known and with none (its counts and rectangles are QtPdf's search's); and in the
// encrypted files the engine's text rules pages out as in the plain one.
TEST(PdfSearchAgreement, OverlappingPhrasesGiveQtPdfsHits) {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    for (const char* name : {"rc4-128.pdf", "aes-256.pdf"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = encryptedFixture(name);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument engine;
        engine.load(&buffer);
        ASSERT_EQ(engine.status(), QPdfDocument::Status::Ready);
        QPdfSearchModel model;
        model.setDocument(&engine);
        auto document = PdfDocument::open(bytes);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 2);
        struct Case {
            const char16_t* needle;
            QList<int> hits; // per page, as QtPdf finds them
        };
        // "1.1 Right" is in "1.1.1 Right" and "1.1.1.1 Right" once each, but QtPdf finds only the second
        // (it looks again after "1.1.", and the second "1.1" of "1.1.1.1" comes after that);
        // "00 and" three times in "00 and 00 and 000 and", QtPdf twice.
        const Case cases[] = {
            {u"1.1 Right", {1, 0}}, {u"00 and", {2, 0}}, {u"0 and", {3, 0}},
            {u"a b a", {0, 1}},     {u"order", {1, 1}},  {u"appeal", {1, 0}},
        };
        for (int known = 0; known < 2; ++known) {
            if (known == 1) {
                giveEngineText(*document, bytes);
                ASSERT_EQ(document->pagesWithText(), 2);
                EXPECT_TRUE(document->rulesOut(u"appeal"_qs, 1));
                EXPECT_TRUE(document->rulesOut(u"1.1 Right"_qs, 1));
            }
            for (const Case& c : cases) {
                const QString needle = QString::fromUtf16(c.needle);
                model.setSearchString(needle);
                for (int page = 0; page < 2; ++page) {
                    const QList<PdfSearchHit> hits = document->find(needle, page);
                    EXPECT_EQ(hits.size(), model.resultsOnPage(page).size()) << qPrintable(needle) << page;
                    EXPECT_EQ(hits.size(), c.hits[page]) << qPrintable(needle) << " page " << page;
                }
            }
        }
    }
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
