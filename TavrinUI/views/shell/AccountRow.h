#pragma once

#include <QPointer>
#include <QWidget>

class ElidingLabel;
class FlatButton;
class QLabel;
class QAction;
class QToolButton;
class ReaderShellState;

// The foot of the sidebar: who is signed in, "Sign Out" and the "Account options" menu with
// "Delete Account…". The label is shown as plain text on one line.
class AccountRow : public QWidget {
    Q_OBJECT

public:
    explicit AccountRow(ReaderShellState* state, QWidget* parent = nullptr);

    ElidingLabel* label() const { return m_label; }
    FlatButton* signOutButton() const { return m_signOut; }
    QToolButton* optionsButton() const { return m_options; }
    QAction* deleteAccountAction() const { return m_deleteAccount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    QPointer<ReaderShellState> m_state;
    QLabel* m_person;
    ElidingLabel* m_label;
    FlatButton* m_signOut;
    QToolButton* m_options;
    QAction* m_deleteAccount;
};
