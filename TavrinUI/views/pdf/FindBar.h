#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class ReaderPDFView;

// The find field over the PDF view: typing searches the document once it pauses (DocumentSearch), Return
// searches what was typed at once or, when it was searched, steps on; the arrows step through
// the hits (shown on the pages), Escape or "Done" closes it.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(ReaderPDFView* view, QWidget* parent = nullptr);

    void open();
    // Clears the search, hides the bar and gives the page the focus back when the bar had it.
    void dismiss();
    QLineEdit* field() const { return m_field; }
    QString statusText() const;
    // Shows the hit `by` places on from the current one, round the ends.
    void step(int by);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateStatus();

    ReaderPDFView* m_view;
    QLineEdit* m_field;
    QLabel* m_status;
    QToolButton* m_previous;
    QToolButton* m_next;
};
