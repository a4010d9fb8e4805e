#pragma once

#include "BannerStrip.h"
#include "widgets/AlertDialog.h"

#include <QPointer>

class QPushButton;
class ReaderShellState;

// The strip above the window's content while the account's email address is unverified: the note,
// "Resend" and "I've verified". A check that answers "not yet" presents the "Email not verified yet"
// alert ("Resend link", "OK"). It shows and hides itself with the account constant.
class VerificationBanner : public BannerStrip {
    Q_OBJECT

public:
    explicit VerificationBanner(ReaderShellState* state, QWidget* parent = nullptr);

    QPushButton* resendButton() const { return m_resend; }
    QPushButton* checkButton() const { return m_check; }
    AlertDialog* stillUnverifiedAlert() const { return m_alert; }

    static QString text();
    static QString stillUnverifiedMessage();

private:
    void refresh();
    void presentAlert();

    QPointer<ReaderShellState> m_state;
    QPushButton* m_resend;
    QPushButton* m_check;
    QPointer<AlertDialog> m_alert;
};
