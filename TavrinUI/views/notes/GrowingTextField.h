#pragma once

#include "text/MergeableText.h"

#include <QPlainTextEdit>
#include <optional>

class LocalUndoStack;
class ParagraphIdKeeper;
class UndoKeys;

// A borderless plain-text field on a clear ground that grows downwards with its text, with a
// placeholder; reports when it gains and loses the keyboard focus. Its lines keep their identities
// (ParagraphIdKeeper, as a card's free text holds them) through the edits typed into it: Return makes
// a new line (the part holding the line's start keeps its identity), a join keeps the first's, a
// paste makes new ones. Undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and the context menu) take back
// and redo only what was typed here (LocalUndoStack): lines shown through showLines() are never a step.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    using Lines = QList<MergeableText::Paragraph>;

    explicit GrowingTextField(const QString& placeholder, QWidget* parent = nullptr);

    // Shows other lines (the card's text merged with another computer's lines) without reporting an
    // edit, by identity: only lines that are new, gone or changed are touched, and the caret stays
    // with its line (ShownText). The first lines shown put the caret at the end.
    void showLines(const Lines& lines);
    // Its lines, each with its identity.
    Lines lines() const;

    // Take back, or do again, the last step typed here; the caret goes where the step was.
    void undo();
    void redo();
    LocalUndoStack* history() const { return m_history; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linesEdited(const GrowingTextField::Lines& lines);
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int width) const;
    void placeCaret(std::optional<int> position);

    ParagraphIdKeeper* m_keeper = nullptr; // a child of the document
    LocalUndoStack* m_history = nullptr;   // a child of the document
    UndoKeys* m_undoKeys = nullptr;
    bool m_showing = false;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
