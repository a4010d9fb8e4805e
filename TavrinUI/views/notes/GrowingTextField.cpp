/*
 * A borderless plain-text field that grows to the height of its wrapped text instead of scrolling,
 * and that keeps a paragraph id for each line with its own undo history. ParagraphIdKeeper tracks
 * the id of each block, and lines() pairs every block with its id. showLines applies lines that
 * come from elsewhere through ShownText::show while m_showing is set, so that only the user's own
 * edits emit linesEdited. The height comes from a copy of the document laid out at the asked
 * width. It is cached per width and dropped on each text change.
 */
#include "GrowingTextField.h"

#include "keyboard/UndoKeys.h"
#include "text/LocalUndoStack.h"
#include "text/ParagraphIdKeeper.h"
#include "text/ShownText.h"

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
    // With an empty resolve mask only Base, set next, overrides the parent's palette; every other
    // role still follows it.
    ground.setResolveMask(0);
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Undo is the field's own: Qt's would take lines shown from another computer as a step.
    document()->setUndoRedoEnabled(false);
    // The keeper must exist first: the undo stack is built on it.
    m_keeper = new ParagraphIdKeeper(document());
    m_history = new LocalUndoStack(document(), m_keeper);
    m_undoKeys = UndoKeys::of(this, m_history);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { m_history->caretMovedTo(textCursor().position()); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // The cache is dropped before updateGeometry, so the layout's next heightForWidth measures
        // the new text.
        m_cachedWidth = -1;
        updateGeometry();
        if (!m_showing)
            Q_EMIT linesEdited(lines());
    });
}

void GrowingTextField::showLines(const Lines& shown) {
    // Lines equal to those shown change nothing, and the caret stays where it is.
    if (shown == lines())
        return;
    // This is read before show changes the document, to tell a first fill from an update.
    const bool wasEmpty = document()->isEmpty();
    const ShownText::Version version{
        .count = int(shown.size()),
        .idAt = [&](int i) { return shown[i].id; },
        .contentAt = [&](int i) { return BlockContent::plain(shown[i].content.text, shown[i].id); },
        .holds =
            [&](int i, const BlockContent& content) {
                // A line counts as already held when its text matches; its id and place are left
                // to ShownText.
                return content.text == shown[i].content.text;
            }};
    m_showing = true;
    const std::optional<QTextCursor> placed =
        ShownText::show(*document(), *m_keeper, *m_history, version, textCursor());
    m_showing = false;
    // Without a placed cursor from show, the caret is left as it was.
    if (!placed)
        return;
    // On a first fill the caret goes to the end of the text; otherwise it goes where show placed
    // it.
    if (wasEmpty)
        moveCursor(QTextCursor::End);
    else
        setTextCursor(*placed);
}

GrowingTextField::Lines GrowingTextField::lines() const {
    Lines out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        out.append({m_keeper->idAt(block.blockNumber()), ParagraphContent::plain(block.text())});
    return out;
}

void GrowingTextField::undo() {
    placeCaret(m_history->undo());
}

void GrowingTextField::redo() {
    placeCaret(m_history->redo());
}

void GrowingTextField::placeCaret(std::optional<int> position) {
    // An undo or redo with nothing to do gives no position, and the caret stays put.
    if (!position)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(*position);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void GrowingTextField::keyPressEvent(QKeyEvent* event) {
    // Qt's own Return in an empty line resets the line's format (its identity) and makes no new line.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Only a plain Return or Enter (the keypad flag is ignored) in an empty line of an editable
    // field takes this path; all other keys go to Qt.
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
    // An empty field is measured by its placeholder, so it keeps room for the placeholder's lines.
    copy.setPlainText(toPlainText().isEmpty() ? placeholderText() : toPlainText());
    // For width 200 the text wraps at 198 and the result is its height plus 2; max keeps the wrap
    // width at least 1 for tiny widths.
    copy.setTextWidth(std::max(1, width - 2));
    m_cachedWidth = width;
    m_cachedHeight = int(std::ceil(copy.size().height())) + 2;
    return m_cachedHeight;
}

int GrowingTextField::heightForWidth(int width) const {
    return contentHeight(width);
}

QSize GrowingTextField::sizeHint() const {
    // Before the first layout the width is 0, so the height is measured at 200.
    return {120, contentHeight(width() > 0 ? width() : 200)};
}

QSize GrowingTextField::minimumSizeHint() const {
    // The field never shrinks below one line of text.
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
