/*
 * Checks that RtfReader::readParagraphs, which reads RTF into a list of paragraphs (id, text and
 * runs of length and look) without a QTextDocument, agrees with RtfReader::read into a document.
 * It also checks that RtfWriter's per-paragraph pieces (header, appendParagraph, paragraph break
 * and trailer) rebuild the whole-document writer's bytes exactly. The inputs are every file in the
 * reader's fuzz corpus, a written document with an id, an empty restyled paragraph and characters
 * that need escaping, and a literal holding a record group. A second test checks that the record
 * is read only at the document's own level, where the first group wins.
 */
#include "RtfTestSupport.h"
#include "SourceTree.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "text/ParagraphId.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The paragraphs a document holds, as RtfReader::readParagraphs gives them.
QList<RtfReader::Paragraph> paragraphsOf(const QTextDocument& document) {
    // A fragment with no point size of its own takes the document's default font size, so every
    // run is compared with a size.
    const qreal defaultPoints = document.defaultFont().pointSizeF();
    const auto look = [&](const QTextCharFormat& f) {
        const qreal points = f.fontPointSize() > 0 ? f.fontPointSize() : defaultPoints;
        // Weights above Medium count as bold, and the size goes in rounded half points: 12.5 pt
        // gives 25.
        return RtfWriter::lookOf({.bold = f.fontWeight() > QFont::Medium,
                                  .italic = f.fontItalic(),
                                  .halfPoints = int(std::lround(points * 2))});
    };
    QList<RtfReader::Paragraph> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        RtfReader::Paragraph p{ParagraphIds::of(block), {block.text(), {}}};
        for (auto it = block.begin(); !it.atEnd(); ++it)
            p.content.runs.append({it.fragment().length(), look(it.fragment().charFormat())});
        // An empty paragraph gets one zero-length run in its own character format, so its look is
        // still compared.
        if (p.content.runs.isEmpty())
            p.content.runs.append({0, look(block.charFormat())});
        // Normalised so the runs built here have the same form as those readParagraphs returns.
        p.content.normalise();
        out.append(p);
    }
    return out;
}

QList<QByteArray> inputs() {
    QList<QByteArray> out;
    const QDir corpus(sourceTreeRoot() + u"/fuzz/corpus/rtf_reader_fuzzer"_s);
    for (const QString& name : corpus.entryList(QDir::Files)) {
        QFile file(corpus.filePath(name));
        // Files that cannot be opened are skipped.
        if (file.open(QIODevice::ReadOnly))
            out.append(file.readAll());
    }
    QTextDocument written;
    fill(written,
         {{{u"Facts"_s, true, false, 14}, {u" of the case"_s, false, true, 12}},
          {},
          {{u"\u0905\u0928\u0941\u091a\u094d\u091b\u0947\u0926 21 {braces} \\slash"_s, false, false, 18}}});
    // The id goes on the first paragraph; the cursor then moves to the empty second one and gives
    // it a bold 20-point look of its own.
    QTextCursor cursor(written.begin());
    ParagraphIds::set(cursor, ParagraphId{0x1234});
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.setBlockCharFormat(runFormat(true, 20));
    out.append(RtfWriter().write(written));
    out.append("{\\rtf1{\\*\\tavrinparagraphs T1 n0}\\pard Plain\\par\\b Bold}");
    return out;
}

// The reader without a document reads what the reader into a document reads, looks and identities
// included, and its paragraphs written back give the writer's own bytes.
TEST(RtfParagraphs, ReadWithoutADocumentAsIntoOne) {
    for (const QByteArray& rtf : inputs()) {
        QTextDocument document;
        ASSERT_TRUE(RtfReader().read(rtf, document));
        const std::optional<RtfReader::Paragraphs> read = RtfReader::readParagraphs(rtf);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->paragraphs, paragraphsOf(document)) << rtf.left(80).constData();

        const QByteArray written = RtfWriter().write(document);
        QByteArray again = RtfWriter::header(document.defaultFont().family());
        // Each appendParagraph call returns the style left in force, and the next paragraph starts
        // from it as in a whole-document write.
        RtfWriter::RunStyle style = RtfWriter::kInitialStyle;
        const QList<RtfReader::Paragraph> paragraphs = RtfReader::readParagraphs(written)->paragraphs;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            // The break goes between paragraphs, never after the last one.
            if (i > 0)
                again.append(RtfWriter::kParagraphBreak);
            style = RtfWriter::appendParagraph(paragraphs[i].id, paragraphs[i].content, style, again);
        }
        again.append(RtfWriter::kTrailer);
        EXPECT_EQ(again, written);
    }
}

TEST(RtfParagraphs, TheRecordOfFactsIsReadFromTheDocumentsOwnLevelOnly) {
    const struct {
        const char* rtf;
        const char* table;
    } cases[] = {
        {"{\\rtf1{\\*\\tavrinparagraphs T1 n0}\\pard A}", "T1 n0"},
        {"{\\rtf1\\pard A{\\*\\tavrinparagraphs T1 n1}{\\*\\tavrinparagraphs T1 n2}}", "T1 n1"},
        {"{\\rtf1\\pard A{\\b{\\*\\tavrinparagraphs T1 n1}}}", ""},
        {"{\\rtf1\\pard A}", ""},
    };
    for (const auto& c : cases) {
        const auto read = RtfReader::readParagraphs(c.rtf);
        ASSERT_TRUE(read) << c.rtf;
        EXPECT_EQ(read->table, QByteArray(c.table)) << c.rtf;
        ASSERT_EQ(read->paragraphs.size(), 1) << c.rtf;
        EXPECT_EQ(read->paragraphs.first().content.text, u"A"_s) << c.rtf;
    }
    // Input that is not RTF gives no result at all.
    EXPECT_FALSE(RtfReader::readParagraphs("not rtf"));
}

} // namespace
