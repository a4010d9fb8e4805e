#include "GrowingTextField.h"

#include "text/ParagraphIdKeeper.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

GrowingTextField::GrowingTextField(const QString& placeholder, QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(placeholder);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the ground is set, so that the text colour still follows the look.
    QPalette ground = palette();
    ground.setResolveMask(0);
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    m_keeper = new ParagraphIdKeeper(document());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_cachedWidth = -1;
        updateGeometry();
        if (!m_showing) {
            Q_EMIT edited(toPlainText());
            Q_EMIT linesEdited(lines());
        }
    });
}

void GrowingTextField::showText(const QString& text) {
    if (text == toPlainText())
        return;
    m_showing = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_showing = false;
}

void GrowingTextField::showLines(const Lines& shown) {
    if (shown == lines())
        return;
    m_showing = true;
    QStringList texts;
    for (const MergeableText::Paragraph& line : shown)
        texts.append(line.content.text);
    // The lines shown keep the identities they come with: the keeper is attached anew over them.
    delete m_keeper;
    // setPlainText() starts the undo history afresh; the identities set after it are no edit either.
    setPlainText(texts.join(u'\n'));
    document()->setUndoRedoEnabled(false);
    QTextBlock block = document()->begin();
    for (const MergeableText::Paragraph& line : shown) {
        QTextCursor cursor(block);
        ParagraphIds::set(cursor, line.id);
        block = block.next();
    }
    document()->setUndoRedoEnabled(true);
    m_keeper = new ParagraphIdKeeper(document());
    moveCursor(QTextCursor::End);
    m_showing = false;
}

GrowingTextField::Lines GrowingTextField::lines() const {
    Lines out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        out.append({m_keeper->idAt(block.blockNumber()), ParagraphContent::plain(block.text())});
    return out;
}

void GrowingTextField::keyPressEvent(QKeyEvent* event) {
    // Qt's own Return in an empty line resets the line's format (its identity) and makes no new line.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isReturn && modifiers == Qt::NoModifier && !isReadOnly() && textCursor().block().text().isEmpty()) {
        QTextCursor cursor = textCursor();
        ParagraphIdKeeper::insertParagraphBreak(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

int GrowingTextField::contentHeight(int width) const {
    // QPlainTextEdit lays out line by line; a copy of the document at the given width tells the
    // wrapped height without touching this field's layout.
    if (width == m_cachedWidth)
        return m_cachedHeight;
    QTextDocument copy;
    copy.setDefaultFont(font());
    copy.setDocumentMargin(0);
    copy.setPlainText(toPlainText().isEmpty() ? placeholderText() : toPlainText());
    copy.setTextWidth(std::max(1, width - 2));
    m_cachedWidth = width;
    m_cachedHeight = int(std::ceil(copy.size().height())) + 2;
    return m_cachedHeight;
}

int GrowingTextField::heightForWidth(int width) const {
    return contentHeight(width);
}

QSize GrowingTextField::sizeHint() const {
    return {120, contentHeight(width() > 0 ? width() : 200)};
}

QSize GrowingTextField::minimumSizeHint() const {
    return {40, fontMetrics().lineSpacing() + 2};
}

void GrowingTextField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void GrowingTextField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

void GrowingTextField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The whole text shows once the field has its width: nothing stays scrolled from when it had none.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateGeometry();
}
