/*
 * Pins the exact RTF bytes written for a few documents. RtfWriter and IncrementalRtfWriter must
 * both produce them at scale 0.75, and the incremental one is asked twice so that its second
 * answer comes from its cache. Each case's build lambda fills a document whose default font is
 * DejaVu Sans at 18 points, which is why an unsized run is written as \fs48.
 */
#include "RtfTestSupport.h"
#include "rtf/IncrementalRtfWriter.h"
#include "rtf/RtfWriter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The brief's scale: formats hold typographic points, RTF holds design points.
constexpr qreal kScale = 0.75;

// Only the properties asked for are set; points of 0 leaves the size unset, so the run falls back
// to the document's default size.
QTextCharFormat format(bool bold, bool italic, qreal points) {
    QTextCharFormat f;
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    if (points > 0)
        f.setFontPointSize(points);
    return f;
}

struct BytesCase {
    const char* name;
    std::function<void(QTextCursor&)> build;
    QByteArray expected;

    friend void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }
};

// Stored briefs and the other devices' readers depend on these exact bytes: both writers must give
// them, the one that re-encodes only changed paragraphs included.
class RtfWriterBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(RtfWriterBytesTest, WritesTheseExactBytes) {
    QTextDocument document;
    // 18 / 0.75 = 24 design points, written in half-points as \fs48.
    document.setDefaultFont(QFont(u"DejaVu Sans"_s, 18)); // 24 design points
    QTextCursor cursor(&document);
    GetParam().build(cursor);

    const std::string expected = GetParam().expected.toStdString();
    EXPECT_EQ(RtfWriter(kScale).write(document).toStdString(), expected);
    IncrementalRtfWriter incremental(&document, kScale);
    EXPECT_EQ(incremental.write().toStdString(), expected);
    EXPECT_EQ(incremental.write().toStdString(), expected) << "written again from its cache";
}

// Every expected string starts with this font table and paragraph reset, then gives the first
// size, the text and the closing brace.
const QByteArray kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}\n"
    "\\pard\\plain\\f0";

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfWriterBytesTest,
    testing::Values(
        BytesCase{"Empty", [](QTextCursor&) {}, kHeader + "\\fs48}"},
        BytesCase{"BoldItalicAndSizes",
                  [](QTextCursor& c) {
                      c.insertText(u"The "_s, format(false, false, 19.5));
                      c.insertText(u"appellant"_s, format(true, false, 19.5));
                      c.insertText(u" was "_s, format(false, true, 19.5));
                      // The expected bytes write only what changes between runs: italic stays on
                      // from the run before, \b turns on, and 36 / 0.75 × 2 gives \fs96; the next
                      // run, unsized, resets with \b0\i0\fs48.
                      c.insertText(u"not"_s, format(true, true, 36));
                      c.insertText(u" heard."_s, format(false, false, 0));
                  },
                  kHeader + "\\fs52 The \\b appellant\\b0\\i  was \\b\\fs96 not\\b0\\i0\\fs48  heard.}"},
        BytesCase{"NumberedParagraphsWithAnEmptyOne",
                  [](QTextCursor& c) {
                      c.insertText(u"1. Facts"_s, format(false, false, 19.5));
                      c.insertBlock();
                      c.insertBlock();
                      c.insertText(u"2. "_s, format(false, false, 19.5));
                      c.insertText(u"Grounds"_s, format(true, false, 19.5));
                      // This final empty block carries 30 points, so after the last \par the
                      // writer still emits \b0 and 30 / 0.75 × 2 = \fs80 before the closing brace.
                      c.insertBlock(QTextBlockFormat(), format(false, false, 30));
                  },
                  kHeader + "\\fs52 1. Facts\\par\n\\par\n2. \\b Grounds\\par\n\\b0\\fs80}"},
        BytesCase{"TextOutsideAsciiAndEscapedCharacters",
                  [](QTextCursor& c) {
                      c.insertText(u"धारा 302 — café"_s);
                      c.insertBlock();
                      c.insertText(u"a\\b {c}\tt\u00a0n\u2028📜\uFFFD"_s);
                  },
                  kHeader + "\\fs48\\u2343?\\u2366?\\u2352?\\u2366? 302 \\u8212? caf\\u233?\\par\n"
                            "a\\\\b \\{c\\}\\tab t\\~n\\line\\u-10179?\\u-8996?\\u-3?}"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

} // namespace
