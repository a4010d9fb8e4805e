#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QLineEdit;
class QPushButton;
class ToneLabel;

// The platform's alert: a bold title, a message, an optional text field and a row of buttons, each
// with a role. Title and message are plain text. Choosing a button runs its action and closes the
// alert; Escape or the window's close button runs the cancel button's action, if there is one.
// Opened window-modal with open(); no nested event loop.
class AlertDialog : public QDialog {
    Q_OBJECT

public:
    enum class Role { Default, Cancel, Destructive };
    struct Button {
        QString text;
        Role role = Role::Default;
        std::function<void()> action;
    };

    AlertDialog(const QString& title, const QString& message, QList<Button> buttons,
                QWidget* parent = nullptr);

    // Adds a text field above the buttons.
    QLineEdit* addTextField(const QString& placeholder);

    QString title() const;
    QString message() const;
    QLineEdit* textField() const { return m_field; }
    // The button with this text, or null.
    QPushButton* button(const QString& text) const;

    void reject() override;
    // Takes the alert away without running any button's action (its state went away elsewhere).
    void withdraw();

private:
    void choose(int index);

    QList<Button> m_buttons;
    QList<QPushButton*> m_pushButtons;
    ToneLabel* m_title;
    ToneLabel* m_message;
    QLineEdit* m_field = nullptr;
    bool m_chosen = false;
};
