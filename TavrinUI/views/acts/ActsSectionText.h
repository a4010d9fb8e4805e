#pragma once

#include "sync/api/ActSection.h"

#include <QTextBrowser>

// The text of one section: its heading line (20 bold), then its paragraphs (18 serif, selectable)
// up to ActsTexts::kParagraphLimit, then, when it has more, the note that says so. The document is
// built once per section: the first paragraphs at once, the rest in slices on later turns of the
// event loop, so that a body of thousands of paragraphs never holds the window for long. The text
// column is at most 820 wide, insets included.
class ActsSectionText : public QTextBrowser {
    Q_OBJECT

public:
    explicit ActsSectionText(QWidget* parent = nullptr);

    void showSection(const ActSection& section);
    // Shows nothing, and drops the slices still to come.
    void clearSection();
    // Whether every paragraph of the section (and the note) is in the document yet.
    bool isComplete() const { return m_next >= m_paragraphs.size() && !m_notePending; }
    // What is shown, as plain text, one block per line.
    QString shownText() const { return toPlainText(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
    // Appends up to count of the remaining paragraphs, then the note once they are all in.
    void appendParagraphs(qsizetype count);
    void continueLater();

    QStringList m_paragraphs;
    qsizetype m_next = 0;
    bool m_notePending = false;
    quint64 m_generation = 0; // which section the pending slices belong to
};
