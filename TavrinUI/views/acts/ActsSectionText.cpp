/*
 * Shows one Act section in a read-only text browser, building a new QTextDocument for each
 * section: a heading block, then the body paragraphs, then a note when the body was cut at
 * ActsTexts::kParagraphLimit. showSection appends the first slice at once. continueLater then
 * appends further slices on zero-delay timers until isComplete holds. m_generation ties each
 * queued slice to the section it was queued for, so a later showSection or clearSection turns any
 * older slice into a no-op. fitWidth keeps the wrap width at the viewport's width, capped at the
 * column width.
 */
#include "ActsSectionText.h"

#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

namespace {
// Widest wrap width in pixels, used by fitWidth. The root frame's side insets fall inside it.
constexpr int kColumnWidth = 820;
constexpr int kSideInset = 32;
constexpr int kTopInset = 24;
constexpr int kSpacing = 12;
// Paragraphs put in at once, and per later turn of the event loop.
constexpr qsizetype kFirstSlice = 60;
constexpr qsizetype kLaterSlice = 120;
} // namespace

ActsSectionText::ActsSectionText(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a fixed pixel width, wrapping follows the value fitWidth sets rather than the
    // viewport's edge.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    viewport()->setAutoFillBackground(false);
}

void ActsSectionText::showSection(const ActSection& section) {
    auto* document = new QTextDocument(this);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(kSideInset);
    frame.setRightMargin(kSideInset);
    frame.setTopMargin(kTopInset);
    frame.setBottomMargin(kTopInset);
    document->rootFrame()->setFrameFormat(frame);

    const QColor text = AdaptiveColor::label(palette());
    QTextCursor cursor(document);
    QTextBlockFormat headingBlock;
    // The heading's bottom margin is 4 plus the paragraph spacing, which comes to 16.
    headingBlock.setBottomMargin(4 + kSpacing);
    QTextCharFormat headingChars;
    headingChars.setFont(designFont(20, QFont::Bold));
    headingChars.setForeground(text);
    cursor.setBlockFormat(headingBlock);
    cursor.setCharFormat(headingChars);
    cursor.insertText(ActsTexts::sectionHeading(section, QStringLiteral(". ")));

    QStringList paragraphs = ActsTexts::sectionParagraphs(section.bodyText);
    // When the body has more paragraphs than the limit, the list is cut to the limit and the note
    // is kept pending until the last kept paragraph is in.
    m_notePending = paragraphs.size() > ActsTexts::kParagraphLimit;
    if (m_notePending)
        paragraphs.resize(ActsTexts::kParagraphLimit);
    m_paragraphs = std::move(paragraphs);
    m_next = 0;
    // Bumping the generation turns any slice still queued for the previous section into a no-op.
    ++m_generation;
    // The editor deletes the document it showed before, as its parent.
    setDocument(document);
    fitWidth();
    // The first 60 paragraphs go in at once, so the start of the section is visible straight away.
    appendParagraphs(kFirstSlice);
    continueLater();
}

void ActsSectionText::clearSection() {
    ++m_generation;
    m_paragraphs.clear();
    m_next = 0;
    m_notePending = false;
    clear();
}

void ActsSectionText::appendParagraphs(qsizetype count) {
    const QColor text = AdaptiveColor::label(palette());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Groups the inserts of one slice into a single document change.
    cursor.beginEditBlock();
    QTextBlockFormat paragraphBlock;
    paragraphBlock.setBottomMargin(kSpacing);
    // LineDistanceHeight adds 7 pixels between the lines of a paragraph.
    paragraphBlock.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat paragraphChars;
    paragraphChars.setFont(designFont(18, QFont::Normal, FontDesign::Serif));
    paragraphChars.setForeground(text);
    // Clamped to the list's size. With 150 paragraphs, m_next at 60 and count 120, the loop stops
    // at 150.
    const qsizetype end = std::min(m_paragraphs.size(), m_next + count);
    for (; m_next < end; ++m_next) {
        cursor.insertBlock(paragraphBlock, paragraphChars);
        cursor.insertText(m_paragraphs.at(m_next));
    }
    if (m_next >= m_paragraphs.size() && m_notePending) {
        m_notePending = false;
        QTextBlockFormat noteBlock;
        // A top margin of 16 minus the paragraph spacing, which is 4.
        noteBlock.setTopMargin(16 - kSpacing);
        QTextCharFormat noteChars;
        noteChars.setFont(textStyleFont(TextStyle::Footnote));
        noteChars.setForeground(AdaptiveColor::secondaryLabel(palette()));
        cursor.insertBlock(noteBlock, noteChars);
        cursor.insertText(ActsTexts::paragraphLimitNote());
    }
    cursor.endEditBlock();
}

void ActsSectionText::continueLater() {
    if (isComplete())
        return;
    // The generation is captured by value and compared when the timer fires. With this view as the
    // context object, the callback is dropped if the widget is deleted first.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        // Each later turn adds up to 120 paragraphs, then queues the next turn until the section
        // is complete.
        appendParagraphs(kLaterSlice);
        continueLater();
    });
}

void ActsSectionText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitWidth();
}

void ActsSectionText::fitWidth() {
    // A 1000-wide viewport gives 820 and a 600-wide one gives 600. The width is reset only when it
    // differs, so an unchanged width does not relayout the document.
    const int width = std::min(viewport()->width(), kColumnWidth);
    if (lineWrapColumnOrWidth() != width)
        setLineWrapColumnOrWidth(width);
}
