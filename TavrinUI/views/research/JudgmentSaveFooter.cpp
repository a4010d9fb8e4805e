/*
 * Builds the footer of the judgment column: a status line, with an icon for some states, beside a
 * save button, kept in step with the controller's save state. The constructor lays out the row and
 * places a spinner inside the button. It then connects the button to save() and the controller's
 * saveStateChanged to refresh(). refresh() reads saveState() and projectName() afresh on each
 * call, so the footer keeps no save state of its own. It is called once at the end of
 * construction, so the first paint already matches the controller.
 */
#include "JudgmentSaveFooter.h"

#include "ResearchColors.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "text/MnemonicText.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/FlatButton.h"
#include "widgets/LineClampLabel.h"

#include <QHBoxLayout>
#include <QLabel>

JudgmentSaveFooter::JudgmentSaveFooter(std::shared_ptr<ResearchController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The stretch factor of 1 gives the status line the row's spare width, while the icon and the
    // button keep their own sizes.
    m_status = new LineClampLabel({}, 2, this);
    row->addWidget(m_status, 1, Qt::AlignVCenter);

    FlatButton::Look look =
        FlatButton::prominent(ResearchColors::accent(palette()), textStyleFont(TextStyle::Body), 32);
    look.iconSize = 16;
    look.iconSpacing = 6;
    look.fillWidth = false;
    // The button's text passes the project name through MnemonicText::escaped, but the status line
    // in refresh() uses the name as it is.
    m_button = new FlatButton(
        QStringLiteral("Save to \u201C%1\u201D").arg(MnemonicText::escaped(m_controller->projectName())),
        look, this);
    m_button->setPictogram(QStringLiteral("square.and.arrow.down"));
    m_button->setMaximumWidth(360);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // The spinner is a child of the button, not of the row, so refresh() can centre it over the
    // button. It stays hidden until the state is Saving.
    m_spinner = new ActivitySpinner(16, m_button);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();

    connect(m_button, &FlatButton::clicked, this, &JudgmentSaveFooter::save);
    connect(m_controller.get(), &ResearchController::saveStateChanged, this, &JudgmentSaveFooter::refresh);
    refresh();
}

void JudgmentSaveFooter::save() {
    // Whether the save succeeded reaches the footer only through saveStateChanged, never through
    // the task's bool.
    QCoro::Task<bool> saving = m_controller->save();
    Q_UNUSED(saving) // runs on by itself: it holds the controller, not the footer
}

QString JudgmentSaveFooter::statusText() const {
    return m_status->text();
}
bool JudgmentSaveFooter::showsSpinner() const {
    return !m_spinner->isHidden();
}

void JudgmentSaveFooter::refresh() {
    using Kind = ResearchController::SaveState::Kind;
    // Idle and Saving share one caption that explains what saving does. Saved and Failed replace
    // it with a tinted icon and a Footnote-sized line in green or red, and Failed shows the
    // controller's message.
    const ResearchController::SaveState& state = m_controller->saveState();
    const QString project = m_controller->projectName();
    switch (state.kind) {
    case Kind::Idle:
    case Kind::Saving:
        m_icon->hide();
        m_status->setFont(textStyleFont(TextStyle::Caption));
        m_status->setColor(AdaptiveColor::secondaryLabel(palette()));
        m_status->setText(
            QStringLiteral("Saves as a project document: synced, offline, and part of the project's AI."));
        break;
    case Kind::Saved:
        m_icon->setPixmap(SystemIcons::tinted(QStringLiteral("checkmark.circle.fill"), 15,
                                              ResearchColors::green(palette()), devicePixelRatioF()));
        m_icon->show();
        m_status->setFont(textStyleFont(TextStyle::Footnote));
        m_status->setColor(ResearchColors::green(palette()));
        m_status->setText(
            QStringLiteral("Saved to \u201C%1\u201D \u2014 syncing & downloading for offline").arg(project));
        break;
    case Kind::Failed:
        m_icon->setPixmap(SystemIcons::tinted(QStringLiteral("exclamationmark.triangle"), 15,
                                              AdaptiveColor::systemRed(palette()), devicePixelRatioF()));
        m_icon->show();
        m_status->setFont(textStyleFont(TextStyle::Footnote));
        m_status->setColor(AdaptiveColor::systemRed(palette()));
        m_status->setText(state.message);
        break;
    }
    const bool saving = state.kind == Kind::Saving;
    // The button is enabled only in Idle and Failed: a failed save can be tried again, but from
    // this footer a judgment that is saved or saving can't be saved again.
    m_button->setEnabled(state.kind == Kind::Idle || state.kind == Kind::Failed);
    // While saving the button's label is a small spinner in its middle, at the button's width.
    m_button->setMinimumWidth(saving ? m_button->width() : 0);
    // With the text and pictogram emptied, the spinner is the button's only content. The minimum
    // width was set first, so the button keeps its current width. When saving ends, the minimum
    // drops back to 0 and the label returns.
    m_button->setText(saving ? QString()
                             : QStringLiteral("Save to \u201C%1\u201D").arg(MnemonicText::escaped(project)));
    m_button->setPictogram(saving ? QString() : QStringLiteral("square.and.arrow.down"));
    m_spinner->setVisible(saving);
    // The spinner is centred by integer halving. For a 120×32 button and a 16×16 spinner it sits
    // at (52, 8). The position is set on every refresh, even while the spinner is hidden.
    m_spinner->move((m_button->width() - m_spinner->width()) / 2,
                    (m_button->height() - m_spinner->height()) / 2);
}
