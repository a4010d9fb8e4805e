#include "EngineText.h"
#include "PdfSearchFixtures.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/SearchFolding.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QMap>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace pdffixture;

// A file opened by QtPdf itself, with its search.
struct QtPdfFile {
    explicit QtPdfFile(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        engine.load(&buffer);
        model.setDocument(&engine);
    }
    qsizetype hits(const QString& needle, int page = 0) {
        model.setSearchString(needle);
        return model.resultsOnPage(page).size();
    }
    QBuffer buffer;
    QPdfDocument engine;
    QPdfSearchModel model;
};

struct Matching {
    const char* what;
    QList<UnicodeLine> lines;
    QString needle;
    qsizetype hits; // QtPdf's
};

// What our search takes QtPdf's matching to be, shown on QtPdf itself: each needle's hits on a one-page
// file, and the engine's text of the page ruling the page out only where QtPdf finds nothing (and where
// the page plainly lacks the needle's letters).
TEST(PdfSearchMatching, QtPdfMatchesAsOurRuleOutAndCountTakeIt) {
    const PdfSearchWarningFilter quiet;
    const QList<Matching> cases = {
        {"case pairs of accented letters", {{72, 700, u"façade FAÇADE Façade"_qs}}, u"FAçADE"_qs, 3},
        {"ß is no ss", {{72, 700, u"Straße STRASSE straße"_qs}}, u"strasse"_qs, 1},
        {"capital ß lowers to ß", {{72, 700, u"STRAẞE Straße"_qs}}, u"ß"_qs, 2},
        {"dotted capital I lowers to i", {{72, 700, u"İstanbul ıstanbul Istanbul"_qs}}, u"i"_qs, 2},
        {"dotless i is its own", {{72, 700, u"İstanbul ıstanbul Istanbul"_qs}}, u"ı"_qs, 1},
        {"Kelvin sign lowers to k", {{72, 700, u"\u212Aelvin kelvin"_qs}}, u"KELVIN"_qs, 2},
        {"ligatures spelled out", {{72, 700, u"\uFB01le file"_qs}}, u"file"_qs, 2},
        {"a ligature needle finds nothing", {{72, 700, u"\uFB01le file"_qs}}, u"\uFB01"_qs, 0},
        {"no composing of accents", {{72, 700, u"cafe\u0301 café"_qs}}, u"café"_qs, 1},
        {"no widening of letters", {{72, 700, u"\uFF21\uFF22\uFF23 abc"_qs}}, u"\uFF41\uFF42\uFF43"_qs, 1},
        {"lowering, not folding: final sigma", {{72, 700, u"ΣΟΦΙΑΣ σοφιας"_qs}}, u"σ"_qs, 3},
        {"titlecase lowers", {{72, 700, u"ǅ ǆ Ǆ"_qs}}, u"ǅ"_qs, 3},
        {"Devanagari across a blank", {{72, 700, u"न ्याय न्याय"_qs}}, u"न्याय"_qs, 2},
        {"two spaces in the needle are one", {{72, 700, u"ab cd ab  cd abcd"_qs}}, u"ab  cd"_qs, 2},
        {"no-break space is a blank", {{72, 700, u"ab\u00A0cd"_qs}}, u"ab cd"_qs, 1},
        {"en space is none", {{72, 700, u"ab\u2002cd"_qs}}, u"ab cd"_qs, 0},
        {"phrase across a line's end",
         {{72, 700, u"the order"_qs}, {72, 686, u"was passed"_qs}},
         u"order was"_qs,
         1},
        {"phrase needs a blank",
         {{72, 700, u"the order"_qs}, {72, 686, u"was passed"_qs}},
         u"orderwas"_qs,
         0},
        {"hyphen ending a line joins nothing",
         {{72, 700, u"an or-"_qs}, {72, 686, u"der was"_qs}},
         u"order"_qs,
         0},
        {"words apart on a line", {{72, 700, u"the or"_qs}, {130, 700, u"der was"_qs}}, u"or der"_qs, 1},
        {"a failed start does not hide the next", {{72, 700, u"ab x ab cd ab ab cd"_qs}}, u"ab cd"_qs, 2},
        {"phrases do not overlap", {{72, 700, u"a b a b a"_qs}}, u"a b a"_qs, 1},
        {"a failed phrase goes on after its first word", {{72, 700, u"1.1.1 Right"_qs}}, u"1.1 Right"_qs, 0},
        {"the same, across a line's end",
         {{72, 700, u"00 and 00"_qs}, {72, 686, u"and 000 and"_qs}},
         u"00 and"_qs,
         2},
        {"a tab is no blank", {{72, 700, u"ab\tcd"_qs}}, u"ab cd"_qs, 0},
        {"a needle starting with a space finds its words apart",
         {{72, 700, u"the order was passed"_qs}},
         u" order passed"_qs,
         1},
        {"the same, its words in order only",
         {{72, 700, u"the order was passed"_qs}},
         u" passed order"_qs,
         0},
    };
    for (const Matching& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = unicodePages({c.lines});
        QtPdfFile engine(bytes);
        EXPECT_EQ(engine.hits(c.needle), c.hits);
        auto document = PdfDocument::open(bytes);
        ASSERT_TRUE(document);
        giveEngineText(*document, bytes);
        const bool ruledOut = document->rulesOut(c.needle, 0);
        EXPECT_FALSE(ruledOut && c.hits > 0);
        EXPECT_EQ(int(document->find(c.needle, 0).size()), c.hits);
        const QString text = engine.engine.getAllText(0).text();
        const QString keyed = SearchFolding::keyedText(text);
        const QStringList pieces = SearchFolding::neededPieces(c.needle);
        const bool lacksLetters = std::any_of(pieces.begin(), pieces.end(),
                                              [&](const QString& piece) { return !keyed.contains(piece); });
        // Ruled out where the letters are missing, unless QtPdf's text of the page may be cut short
        // (PdfTextIndex).
        EXPECT_TRUE(!ruledOut || lacksLetters);
    }
}

// Pages that cannot hold a needle with letters outside ASCII are ruled out by its pieces of certain case;
// a letter whose case tables differ (U+2C65) matches no piece on a page, and rules out nothing itself in
// a needle.
TEST(PdfSearchMatching, NeedlesBeyondAsciiRuleOutByTheirPieces) {
    const QByteArray bytes = unicodePages({
        {{72, 700, u"FAÇADE of the court"_qs}},
        {{72, 700, u"the facade of the court"_qs}},
        {{72, 700, u"न्यायालय का आदेश"_qs}},
        {{72, 700, u"fa\u2C65ade ade fa"_qs}},
    });
    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    giveEngineText(*document, bytes);
    struct Case {
        QString needle;
        QList<bool> ruledOut; // per page
    };
    const QList<Case> cases = {
        {u"façade"_qs, {false, true, true, true}}, {u"fa\u2C65ade"_qs, {false, false, true, false}},
        {u"आदेश"_qs, {true, true, false, true}},    {u"न्यायालय"_qs, {true, true, false, true}},
        {u"façades"_qs, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        for (int page = 0; page < document->pageCount(); ++page)
            EXPECT_EQ(document->rulesOut(c.needle, page), c.ruledOut[page]) << qPrintable(c.needle) << page;
    }
    EXPECT_EQ(SearchFolding::keyedText(u"Fa\u2C65\u2C65ade \u00A0\r\nX"), u"fa\uFFFFadex"_qs);
    EXPECT_EQ(SearchFolding::neededPieces(u"ẞ-Ünd \u2C65 K"), (QStringList{u"ß-ünd"_qs, u"k"_qs}));
}

// Every letter (and letter-like symbol) our folding keys, CJK and Hangul aside, with those Qt's simple
// lowercase joins it with, on pages of 120: QtPdf's search for each finds exactly those (so the engine
// shows them as they are and lowers them as Qt's tables do), and they share its key (so the key joins all
// that the engine joins).
TEST(PdfSearchMatching, QtPdfLowersEveryKeyedLetterAsTheKeyJoinsThem) {
    const PdfSearchWarningFilter quiet;
    QMap<char16_t, QList<char16_t>> byLower; // letters by Qt's simple lowercase, in the order of that
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        const char32_t lower = QChar::toLower(c);
        const QChar::Category category = QChar::category(c);
        const bool letterLike = QChar::isLetter(c) || category == QChar::Number_Letter ||
                                category == QChar::Symbol_Other || lower != c || QChar::toUpper(c) != c;
        if (QChar::isSurrogate(c) || !letterLike || lower < 0x80 || lower >= 0x10000 ||
            (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFB00 && c <= 0xFB06) ||
            !SearchFolding::isCertainCase(char16_t(c)))
            continue;
        byLower[char16_t(lower)].append(char16_t(c));
    }
    QList<QList<char16_t>> pages{{}};
    for (auto it = byLower.begin(); it != byLower.end(); ++it) {
        QList<char16_t> joined = it.value();
        if (!joined.contains(it.key()))
            joined.append(it.key());
        if (pages.back().size() + joined.size() > 120)
            pages.append(QList<char16_t>());
        pages.back().append(joined);
    }
    ASSERT_GT(pages.size(), 30);
    int mismatches = 0;
    for (const QList<char16_t>& letters : pages) {
        QString line;
        for (char16_t c : letters)
            line += QChar(c) + QLatin1Char(' ');
        const QByteArray bytes = unicodePages({{{20, 700, line}}});
        QtPdfFile engine(bytes);
        for (char16_t n : letters) {
            const char32_t lower = QChar::toLower(char32_t(n));
            const qsizetype expected = std::count_if(letters.begin(), letters.end(), [&](char16_t t) {
                return QChar::toLower(char32_t(t)) == lower;
            });
            const qsizetype hits = engine.hits(QString(QChar(n)));
            if (hits != expected && ++mismatches <= 12)
                ADD_FAILURE() << "U+" << std::hex << int(n) << ": QtPdf " << std::dec << hits << ", Qt "
                              << expected;
            EXPECT_EQ(SearchFolding::keyedText(QString(QChar(n))),
                      SearchFolding::keyedText(QString(QChar(lower))))
                << "U+" << std::hex << int(n);
        }
    }
}

// A character of uncertain case becomes a mark no key equals on a page: sound only if no such character
// lowers (in Qt's tables, as in the engine's) to what a character of certain case lowers to, which would
// let QtPdf match it to a needle's letter.
TEST(PdfSearchMatching, NoUncertainCharacterLowersAsACertainOneDoes) {
    QSet<char32_t> certainLowers;
    for (char32_t c = 0; c < 0x10000; ++c)
        if (!QChar::isSurrogate(c) && SearchFolding::isCertainCase(char16_t(c)))
            certainLowers.insert(QChar::toLower(c));
    int found = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c) || SearchFolding::isCertainCase(char16_t(c)))
            continue;
        if (certainLowers.contains(QChar::toLower(c)) && ++found <= 12)
            ADD_FAILURE() << "U+" << std::hex << int(c) << " lowers to U+" << int(QChar::toLower(c));
    }
}

// The one warning QtPdf's search writes for every hit whose case differs is dropped, and nothing else.
TEST(PdfSearchMatching, TheWarningFilterDropsOnlyQtPdfsSearchContextWarning) {
    static QStringList seen;
    seen.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { seen.append(message); });
    {
        const PdfSearchWarningFilter filter;
        const QByteArray bytes = unicodePages({{{72, 700, u"Straße STRASSE"_qs}}});
        QtPdfFile engine(bytes);
        EXPECT_EQ(engine.hits(u"strasse"_qs), 1);
        qWarning("search string is a phrase of our own");
        qWarning("search string \"x\" not found in context \"y\""); // QtPdf's form
    }
    qWarning("search string \"x\" not found in context \"y\"");
    qInstallMessageHandler(before);
    EXPECT_EQ(seen.join(u'|').toStdString(),
              (QStringList{u"search string is a phrase of our own"_qs,
                           u"search string \"x\" not found in context \"y\""_qs})
                  .join(u'|')
                  .toStdString());
}

} // namespace
