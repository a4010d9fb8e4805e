#pragma once

#include "links/ModeCapsule.h"

class QLabel;
class QPushButton;
class QToolButton;

// The banner of "Link here" mode: a link symbol, the prompt (at most two lines), "Link here" and a
// close button that cancels the link in progress.
class LinkHereBar : public ModeCapsule {
    Q_OBJECT

public:
    explicit LinkHereBar(QWidget* parent = nullptr);

    void setPrompt(const QString& prompt);
    QLabel* prompt() const { return m_prompt; }
    QPushButton* linkHereButton() const { return m_linkHere; }
    QToolButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void linkHereClicked();
    void cancelClicked();

public:
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcons();

    QLabel* m_symbol;
    QLabel* m_prompt;
    QPushButton* m_linkHere;
    QToolButton* m_cancel;
};
