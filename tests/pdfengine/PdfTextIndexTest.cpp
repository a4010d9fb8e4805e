#include "pdfengine/PdfTextIndex.h"

#include "pdfengine/SearchFolding.h"

#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

bool rulesOut(const PdfTextIndex& index, int page, const QString& needle) {
    return index.rulesOut(page, SearchFolding::neededPieces(needle));
}

} // namespace

// A page is either not known (never ruled out) or known by the last text given for it; pages beyond
// the document are passed over.
TEST(PdfTextIndex, RulesOutOnlyPagesWhoseTextIsKnown) {
    PdfTextIndex index(3);
    EXPECT_FALSE(rulesOut(index, 0, u"order"_qs));
    EXPECT_EQ(index.pagesKnown(), 0);

    index.setPageText(0, u"The order was\r\npassed"_qs);
    index.setPageText(2, u"Nothing here"_qs);
    index.setPageText(3, u"beyond"_qs);
    index.setPageText(-1, u"before"_qs);
    EXPECT_EQ(index.pagesKnown(), 2);
    EXPECT_TRUE(index.isKnown(0));
    EXPECT_FALSE(index.isKnown(1));
    EXPECT_FALSE(index.isKnown(3));

    struct Case {
        const char* needle;
        bool page0;
        bool page1;
        bool page2;
    };
    const Case cases[] = {
        {"ORDER", false, false, true},      {"was passed", false, false, true}, // across a line's end
        {"order  was", false, false, true}, {"orderwas", false, false, true},   // blanks are left out
        {"nothing", true, false, false},    {"beyond", true, false, true},
        {"   ", false, false, false}, // blanks alone rule nothing out
    };
    for (const Case& c : cases) {
        const QString needle = QString::fromUtf8(c.needle);
        EXPECT_EQ(rulesOut(index, 0, needle), c.page0) << c.needle;
        EXPECT_EQ(rulesOut(index, 1, needle), c.page1) << c.needle;
        EXPECT_EQ(rulesOut(index, 2, needle), c.page2) << c.needle;
    }

    // A later text replaces the page's; it is still one page known.
    index.setPageText(2, u"the order"_qs);
    EXPECT_FALSE(rulesOut(index, 2, u"order"_qs));
    EXPECT_TRUE(rulesOut(index, 2, u"nothing"_qs));
    EXPECT_EQ(index.pagesKnown(), 2);
}

// Texts come from another thread while searches ask: every page ends known, and none is ruled out for a
// needle its text holds.
TEST(PdfTextIndex, TakesTextsWhileSearchesAsk) {
    constexpr int pages = 400;
    PdfTextIndex index(pages);
    QThreadPool pool;
    pool.start([&index] {
        for (int page = 0; page < pages; ++page)
            index.setPageText(page, QStringLiteral("page %1 of the order").arg(page));
    });
    int wronglyRuledOut = 0;
    for (int round = 0; round < 20; ++round)
        for (int page = 0; page < pages; ++page)
            wronglyRuledOut += rulesOut(index, page, QStringLiteral("the order"));
    pool.waitForDone();
    EXPECT_EQ(wronglyRuledOut, 0);
    EXPECT_EQ(index.pagesKnown(), pages);
    EXPECT_TRUE(rulesOut(index, 7, QStringLiteral("page 8 ")));
}

// QtPdf hands out the text of a page with a glyph its engine cannot map (U+FFFE) cut short at its end,
// and that of a page beginning with one turned byte for byte: such texts rule nothing out. Given the
// engine's count of the page's characters, a text of that length is whole, marks and all (the engine
// shows a hyphen ending a line as U+FFFE too). A page without text rules out every needle.
TEST(PdfTextIndex, TextsQtPdfCutShortOrTurnedRuleNothingOut) {
    struct Case {
        const char* what;
        QString text;
        int count;      // the engine's count of the page's characters
        bool rulesOut;  // "zebra", given the text alone
        bool withCount; // given the count too
    };
    const Case cases[] = {
        {"plain words", u"The order\r\nwas passed"_qs, 21, true, true},
        {"plain words, some not in the text", u"The order\r\nwas passed"_qs, 22, true, true},
        {"an unmapped glyph within, cut short", u"ab\uFFFEcd\r\nthe en"_qs, 14, false, false},
        {"a hyphen ending a line", u"an or\uFFFEder was"_qs, 13, false, true},
        {"turned, with an unmapped glyph within", u"\u0d00\u0a00\uFEFF\u7400\u6800\u6500\u2000\u6500"_qs, 11,
         false, false},
        {"turned, one word", u"\u4700\u7500\u6900\u7400\u6100\u7200"_qs, 8, false, false},
        {"one word, no blank", u"Guitar"_qs, 6, false, true},
        {"beyond 16 bits", u"the \U0001D400 order"_qs, 11, false, false},
        {"no text", QString(), 0, true, true},
    };
    PdfTextIndex index(int(std::size(cases)));
    for (int withCount = 0; withCount < 2; ++withCount) {
        for (int page = 0; page < int(std::size(cases)); ++page)
            index.setPageText(page, cases[page].text, withCount ? cases[page].count : -1);
        EXPECT_EQ(index.pagesKnown(), int(std::size(cases)));
        for (int page = 0; page < int(std::size(cases)); ++page)
            EXPECT_EQ(rulesOut(index, page, u"zebra"_qs),
                      withCount ? cases[page].withCount : cases[page].rulesOut)
                << cases[page].what << (withCount ? ", with its count" : "");
    }
}
