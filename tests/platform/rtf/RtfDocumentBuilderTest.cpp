/*
 * Checks that RtfDocumentBuilder, fed a list of text, paragraph and restyle steps, builds the same
 * QTextDocument as inserting each piece through a plain QTextCursor one call at a time. Each step
 * carries an index into a fixed table of four character formats, and both builders run the same
 * steps inside one edit block. contentOf flattens a document into its paragraphs, with block
 * format, the paragraph's own character format and each fragment's text and format properties, so
 * the two results compare property by property. The cases are hand-built sequences for each
 * situation plus 3000 seeded random steps.
 */
#include "rtf/RtfDocumentBuilder.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Everything a document holds that reading can set: each paragraph's block format, its own
// character format, and its pieces of text with theirs.
struct Piece {
    QString text;
    QMap<int, QVariant> format;
    // The defaulted comparison checks the text and the whole property map, so one extra or missing
    // property makes two pieces unequal.
    bool operator==(const Piece&) const = default;
};
struct Paragraph {
    QMap<int, QVariant> blockFormat;
    QMap<int, QVariant> charFormat;
    QList<Piece> pieces;
    bool operator==(const Paragraph&) const = default;
    // Google Test calls PrintTo to show a Paragraph when EXPECT_EQ fails; it prints only the piece
    // count, the texts and how many own properties there are, not the formats themselves.
    friend void PrintTo(const Paragraph& p, std::ostream* out) {
        *out << p.pieces.size() << " pieces:";
        for (const Piece& piece : p.pieces)
            *out << " \"" << piece.text.toStdString() << '"';
        *out << " (" << p.charFormat.size() << " own format properties)";
    }
};

QList<Paragraph> contentOf(const QTextDocument& document) {
    QList<Paragraph> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // block.charFormat() is the format set by insertBlock's second argument and by
        // setBlockCharFormat, so comparing it catches a restyled empty paragraph that no fragment
        // would show.
        Paragraph p{block.blockFormat().properties(), block.charFormat().properties(), {}};
        // A fragment is a stretch of one format, so adjacent inserts of the same look merge into
        // one piece; the comparison sees runs, not calls.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            p.pieces.append({it.fragment().text(), it.fragment().charFormat().properties()});
        paragraphs.append(p);
    }
    return paragraphs;
}

enum class Kind { text, paragraph, emptyParagraphFormat };
struct Step {
    Kind kind;
    int look; // an index into looks()
    QString text;
};

const QList<QTextCharFormat>& looks() {
    // The lambda builds the table once, on first use: index 0 is plain 12 pt, 1 bold 12 pt, 2
    // italic 14 pt and 3 plain 20 pt.
    static const QList<QTextCharFormat> formats = [] {
        QList<QTextCharFormat> all;
        for (const auto& [bold, italic, points] :
             {std::tuple{false, false, 12.0}, std::tuple{true, false, 12.0}, std::tuple{false, true, 14.0},
              std::tuple{false, false, 20.0}}) {
            QTextCharFormat f;
            f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(italic);
            f.setFontPointSize(points);
            all.append(f);
        }
        return all;
    }();
    return formats;
}

// The steps as the reader used to put them into the document: one call per piece.
void buildOnePieceAtATime(QTextDocument& document, const QList<Step>& steps) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Step& step : steps) {
        const QTextCharFormat format = looks()[step.look];
        switch (step.kind) {
        case Kind::text:
            // Empty text is skipped here so that the "empty text is nothing" case sets what the
            // builder must match when it gets the empty text itself.
            if (!step.text.isEmpty())
                cursor.insertText(step.text, format);
            break;
        case Kind::paragraph:
            // Each new paragraph takes a default block format and the step's look as its own
            // character format.
            cursor.insertBlock(QTextBlockFormat(), format);
            break;
        case Kind::emptyParagraphFormat:
            // This restyles the paragraph the cursor is in, which is the last one inserted.
            cursor.setBlockCharFormat(format);
            break;
        }
    }
    cursor.endEditBlock();
}

void buildInRuns(QTextDocument& document, const QList<Step>& steps) {
    RtfDocumentBuilder builder(document);
    builder.cursor().beginEditBlock();
    for (const Step& step : steps) {
        const QTextCharFormat format = looks()[step.look];
        switch (step.kind) {
        case Kind::text:
            // The builder gets every text step, empty ones included, and must leave the same
            // document as the skip in buildOnePieceAtATime.
            builder.appendText(step.text, format);
            break;
        case Kind::paragraph:
            builder.appendParagraph(format);
            break;
        case Kind::emptyParagraphFormat:
            builder.setEmptyParagraphFormat(format);
            break;
        }
    }
    // Flushed before the edit block closes, so everything appended is in the document when the two
    // are compared.
    builder.flush();
    builder.cursor().endEditBlock();
}

Step text(int look, const QString& t) {
    return {Kind::text, look, t};
}
Step paragraph(int look) {
    return {Kind::paragraph, look, {}};
}
Step restyled(int look) {
    return {Kind::emptyParagraphFormat, look, {}};
}

// A random mix in which, as in reading, a paragraph is restyled only while it holds no text.
QList<Step> randomSteps(int count) {
    // A fixed seed gives the same mix on every run, so a failure can be reproduced.
    QRandomGenerator random(40);
    QList<Step> steps;
    bool empty = true;
    for (int i = 0; i < count; ++i) {
        const int look = int(random.bounded(4));
        // A roll of 0 to 3 starts a paragraph; 4 or 5 restyles only while the paragraph is still
        // empty and otherwise falls to the text branch; the rest adds 0 to 2 copies of the letter
        // 'a' + look, so look 2 with length 2 gives "cc".
        const auto roll = random.bounded(10);
        if (roll < 4) {
            steps.append(paragraph(look));
            empty = true;
        } else if (roll < 6 && empty) {
            steps.append(restyled(look));
        } else {
            steps.append(text(look, QString(int(random.bounded(3)), QChar(u'a' + look))));
            // Empty text keeps the paragraph empty, so a restyle may still follow it.
            empty = empty && steps.last().text.isEmpty();
        }
    }
    return steps;
}

TEST(RtfDocumentBuilder, BuildsTheDocumentThatOneInsertionPerPieceBuilds) {
    const struct {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        {"nothing", {}},
        {"paragraphs of one look",
         {text(0, u"one"_s), paragraph(0), text(0, u"two"_s), paragraph(0), paragraph(0),
          text(0, u"four"_s)}},
        {"looks changing within and across paragraphs",
         {text(0, u"plain "_s), text(1, u"bold"_s), paragraph(0), text(1, u"bold"_s), paragraph(1),
          paragraph(0), text(2, u"italic"_s)}},
        {"an empty paragraph restyled while it is held",
         {text(0, u"a"_s), paragraph(0), restyled(1), text(1, u"heading"_s), paragraph(0), paragraph(0),
          restyled(2), paragraph(0)}},
        {"the first paragraph restyled", {restyled(1), text(1, u"bold start"_s), paragraph(0)}},
        {"restyled after what was held went in",
         {text(0, u"plain"_s), text(1, u"bold"_s), paragraph(1), restyled(0), text(0, u"plain"_s)}},
        {"restyled twice, and back", {paragraph(0), restyled(1), restyled(2), restyled(0), text(0, u"x"_s)}},
        {"ending in an empty restyled paragraph", {text(0, u"text"_s), paragraph(0), restyled(3)}},
        {"empty text is nothing", {text(1, u""_s), text(0, u"a"_s), text(1, u""_s), paragraph(1)}},
        {"tabs and line breaks within text", {text(0, u"a\tb\u2028c"_s), paragraph(0), text(0, u"d"_s)}},
        {"a random mix", randomSteps(3000)},
    };
    for (const auto& c : cases) {
        QTextDocument onePieceAtATime;
        buildOnePieceAtATime(onePieceAtATime, c.steps);
        QTextDocument inRuns;
        buildInRuns(inRuns, c.steps);
        // The formats are compared first; the plain text is compared as well so a text difference
        // shows as readable strings.
        EXPECT_EQ(contentOf(inRuns), contentOf(onePieceAtATime)) << c.name;
        EXPECT_EQ(inRuns.toPlainText(), onePieceAtATime.toPlainText()) << c.name;
    }
}

} // namespace
