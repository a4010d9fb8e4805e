/*
 * Builds the email-verification strip and ties it to the shell state through refresh. The strip
 * shows while the account's email verification is pending, and the alert is presented while
 * ShellAlerts' showStillUnverified flag is also on. Both strip buttons forward to the state, and
 * both alert buttons clear that flag.
 */
#include "VerificationBanner.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "shell/ReaderShellState.h"
#include "widgets/AlertDialog.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Shared by both strip buttons: each is flat, has a pointing cursor, a footnote-sized font and
// accent-tinted text. Only the font weight differs between them.
QPushButton* bannerButton(const QString& text, QFont::Weight weight, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(designFont(textStyleDesignPoints(TextStyle::Footnote), weight));
    QPalette tint = button->palette();
    tint.setColor(QPalette::ButtonText, AdaptiveColor::accentText(tint));
    button->setPalette(tint);
    return button;
}

} // namespace

QString VerificationBanner::text() {
    return QStringLiteral("Verify your email to enable sync, AI and research \u2014 check your inbox.");
}

QString VerificationBanner::stillUnverifiedMessage() {
    return QStringLiteral(
        "We couldn't confirm your email yet. Open the verification link in the email we sent you (check "
        "the spam folder too), then click \u201CI've verified\u201D again.");
}

VerificationBanner::VerificationBanner(ReaderShellState* state, QWidget* parent)
    : BannerStrip(QColor(255, 204, 0), QColor(255, 214, 10), 0.18, parent), m_state(state) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    auto* envelope = new QLabel(this);
    envelope->setPixmap(SystemIcons::icon(QStringLiteral("envelope.badge")).pixmap(16, 16));
    auto* note = new ToneLabel(text(), ToneLabel::Tone::Primary, this);
    note->setFont(textStyleFont(TextStyle::Footnote));
    note->setWordWrap(true);
    m_resend = bannerButton(QStringLiteral("Resend"), QFont::Normal, this);
    m_check = bannerButton(QStringLiteral("I've verified"), QFont::DemiBold, this);
    layout->addWidget(envelope, 0, Qt::AlignVCenter);
    layout->addWidget(note, 1, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(m_resend, 0, Qt::AlignVCenter);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);

    connect(m_resend, &QPushButton::clicked, this, [this] {
        // m_state is a QPointer, so a click after the state is gone does nothing.
        if (m_state)
            m_state->resendVerification();
    });
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->checkVerification();
    });
    if (m_state) {
        // Either signal can change what the strip shows, so both lead to refresh.
        connect(m_state, &ReaderShellState::accountChanged, this, &VerificationBanner::refresh);
        connect(m_state->alerts(), &ShellAlerts::showStillUnverifiedChanged, this,
                &VerificationBanner::refresh);
    }
    refresh();
}

void VerificationBanner::refresh() {
    const bool pending = m_state && m_state->account().emailVerificationPending;
    setVisible(pending);
    // The alert is withdrawn when the flag goes off or verification is no longer pending. For
    // example, verification may be confirmed while the alert is still open. Resetting m_alert lets
    // a later presentAlert build a fresh dialog.
    if (pending && m_state->alerts()->showStillUnverified())
        presentAlert();
    else if (m_alert) {
        m_alert->withdraw();
        m_alert = nullptr;
    }
}

void VerificationBanner::presentAlert() {
    // refresh can run several times while the flag stays on; this guard keeps a second dialog from
    // opening.
    if (m_alert)
        return;
    // The button actions capture the state pointer, not the banner, and check that state when the
    // user answers.
    QPointer<ReaderShellState> state = m_state;
    auto dismiss = [state] {
        if (state)
            state->alerts()->setShowStillUnverified(false);
    };
    m_alert = new AlertDialog(QStringLiteral("Email not verified yet"), stillUnverifiedMessage(),
                              {{QStringLiteral("Resend link"), AlertDialog::Role::Default,
                                [state, dismiss] {
                                    // The flag is cleared first, then a new link is requested.
                                    dismiss();
                                    if (state)
                                        state->resendVerification();
                                }},
                               {QStringLiteral("OK"), AlertDialog::Role::Cancel, dismiss}},
                              window());
    // The dialog deletes itself when closed, and the QPointer m_alert then reads null.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->open();
}
