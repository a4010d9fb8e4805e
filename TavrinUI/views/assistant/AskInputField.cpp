/*
 * Keeps the question field between one and four visual lines tall and turns Return into
 * submitted(). The height is refitted when the field is made, on each resize, and whenever the
 * document layout reports a new size, so it follows wrapping as the text or the width changes.
 */
#include "AskInputField.h"

#include "design/DesignFont.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

AskInputField::AskInputField(QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(QStringLiteral("Ask a question about the case…"));
    setFont(textStyleFont(TextStyle::Body));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // documentSizeChanged arrives after the text is rewrapped, so fitHeight reads current line
    // counts.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AskInputField::fitHeight);
    fitHeight();
}

void AskInputField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift lets Return through to the base class as a line break; Enter on the keypad and
    // Ctrl+Return also submit, and the key inserts nothing.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AskInputField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void AskInputField::fitHeight() {
    // Visual lines, wrapped ones included.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 4);
    const int lineHeight = fontMetrics().lineSpacing();
    // E.g. a 4 px document margin, a 1 px frame and no contents margins add 8 + 2 = 10 to 2 lines
    // of 17 px, giving 44.
    const int margins = int(std::ceil(document()->documentMargin() * 2)) + frameWidth() * 2 +
                        contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(lines * lineHeight + margins);
}
