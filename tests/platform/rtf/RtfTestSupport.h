/*
 * Helpers shared by the RTF tests. StyledRun and StyledParagraphs describe a document as
 * paragraphs of formatted runs. fill builds a QTextDocument from that description through
 * runFormat, and styledParagraphs reads one back, so tests compare bold, italic and size rather
 * than Qt's fragment boundaries.
 */
#pragma once

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <ostream>

// A document's text as styled runs, one list per paragraph; adjacent runs of one style are merged.
struct StyledRun {
    QString text;
    bool bold = false;
    bool italic = false;
    qreal points = 0;

    // Points compare exactly, so a size that comes back as 19.49 instead of 19.5 fails the
    // comparison.
    bool operator==(const StyledRun&) const = default;
    // gtest picks up this overload to print a run readably when an expectation fails.
    friend void PrintTo(const StyledRun& run, std::ostream* out) {
        *out << '"' << run.text.toStdString() << '"' << (run.bold ? " bold" : "")
             << (run.italic ? " italic" : "") << ' ' << run.points << "pt";
    }
};
using StyledParagraphs = QList<QList<StyledRun>>;

inline StyledParagraphs styledParagraphs(const QTextDocument& document) {
    StyledParagraphs paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<StyledRun> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Any weight above Medium counts as bold; a fragment with no size set reads as 0
            // points.
            StyledRun run{it.fragment().text(), f.fontWeight() > QFont::Medium, f.fontItalic(),
                          f.fontPointSize()};
            // Qt may split text of one format into several fragments; merging them makes the
            // result independent of that split.
            if (!runs.isEmpty() && runs.last().bold == run.bold && runs.last().italic == run.italic &&
                runs.last().points == run.points)
                runs.last().text += run.text;
            else
                runs.append(run);
        }
        // A block with no text still adds an empty list, matching the {} paragraphs in the cases.
        paragraphs.append(runs);
    }
    return paragraphs;
}

inline QTextCharFormat runFormat(bool bold, qreal points, bool italic = false) {
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontPointSize(points);
    return f;
}

// Builds a document from paragraphs of runs.
inline void fill(QTextDocument& document, const StyledParagraphs& paragraphs) {
    // After clear the first paragraph goes into the one block left, and insertBlock runs only
    // between paragraphs, so n lists give n blocks; an empty description still leaves that one
    // block, read back as one empty paragraph.
    document.clear();
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        for (const StyledRun& run : paragraphs[i])
            cursor.insertText(run.text, runFormat(run.bold, run.points, run.italic));
    }
}
