#pragma once

#include "text/MergeableText.h"

#include <QPlainTextEdit>

class ParagraphIdKeeper;

// A borderless plain-text field on a clear ground that grows downwards with its text, with a
// placeholder; reports when it gains and loses the keyboard focus. Its lines keep their identities
// (ParagraphIds, as a card's free text holds them) through the edits typed into it.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    using Lines = QList<MergeableText::Paragraph>;

    explicit GrowingTextField(const QString& placeholder, QWidget* parent = nullptr);

    // Replaces the text without reporting an edit, keeping the cursor at the end. What is shown is
    // never an edit to undo.
    void showText(const QString& text);
    void showLines(const Lines& lines);
    // Its lines, each with its identity: Return makes a line a new one (the part holding the line's
    // start keeps it), a join keeps the first's, a paste makes new ones (ParagraphIdKeeper).
    Lines lines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void edited(const QString& text);
    void linesEdited(const GrowingTextField::Lines& lines);
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int width) const;
    ParagraphIdKeeper* m_keeper = nullptr; // a child of the document
    bool m_showing = false;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
