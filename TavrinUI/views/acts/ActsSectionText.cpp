#include "ActsSectionText.h"

#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {
constexpr int kColumnWidth = 820;
constexpr int kSideInset = 32;
constexpr int kTopInset = 24;
constexpr int kSpacing = 12;
} // namespace

ActsSectionText::ActsSectionText(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    headingBlock.setBottomMargin(4 + kSpacing);
    QTextCharFormat headingChars;
    headingChars.setFont(designFont(20, QFont::Bold));
    headingChars.setForeground(text);
    cursor.setBlockFormat(headingBlock);
    cursor.setCharFormat(headingChars);
    cursor.insertText(ActsTexts::sectionHeading(section, QStringLiteral(". ")));

    const QStringList paragraphs = ActsTexts::sectionParagraphs(section.bodyText);
    QTextBlockFormat paragraphBlock;
    paragraphBlock.setBottomMargin(kSpacing);
    paragraphBlock.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat paragraphChars;
    paragraphChars.setFont(designFont(18, QFont::Normal, FontDesign::Serif));
    paragraphChars.setForeground(text);
    const qsizetype shown = std::min<qsizetype>(paragraphs.size(), ActsTexts::kParagraphLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        cursor.insertBlock(paragraphBlock, paragraphChars);
        cursor.insertText(paragraphs.at(i));
    }
    if (paragraphs.size() > ActsTexts::kParagraphLimit) {
        QTextBlockFormat noteBlock;
        noteBlock.setTopMargin(16 - kSpacing);
        QTextCharFormat noteChars;
        noteChars.setFont(textStyleFont(TextStyle::Footnote));
        noteChars.setForeground(AdaptiveColor::secondaryLabel(palette()));
        cursor.insertBlock(noteBlock, noteChars);
        cursor.insertText(ActsTexts::paragraphLimitNote());
    }
    // The editor deletes the document it showed before, as its parent.
    setDocument(document);
    fitWidth();
}

void ActsSectionText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitWidth();
}

void ActsSectionText::fitWidth() {
    const int width = std::min(viewport()->width(), kColumnWidth);
    if (lineWrapColumnOrWidth() != width)
        setLineWrapColumnOrWidth(width);
}
