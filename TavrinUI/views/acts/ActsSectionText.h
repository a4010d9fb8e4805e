#pragma once

#include "ActSection.h"

#include <QTextBrowser>

// The text of one section: its heading line (20 bold), then its paragraphs (18 serif, selectable)
// up to ActsTexts::kParagraphLimit, then, when it has more, the note that says so. The document is
// built once per section and laid out by Qt in steps, so a long body does not hold the window.
// The text column is at most 820 wide, insets included.
class ActsSectionText : public QTextBrowser {
    Q_OBJECT

public:
    explicit ActsSectionText(QWidget* parent = nullptr);

    void showSection(const ActSection& section);
    // What is shown, as plain text, one block per line.
    QString shownText() const { return toPlainText(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
};
