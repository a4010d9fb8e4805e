/*
 * Builds the email sign-in and register form as one vertical column of rows and fixed spacers.
 * Each field's edits and each button are wired to SignInModel, and every changed signal runs
 * refresh. refresh is the one place that mirrors the model into the widgets. It copies the texts,
 * shows the full-name row and its spacer only when registering, swaps "Forgot?" for the password
 * hint, sets the submit label and enabled state, and rewrites the mode link. The constructor calls
 * refresh once, so the first frame already matches the model's mode.
 */
#include "EmailSignInForm.h"

#include "SignInFieldRow.h"
#include "SignInPalette.h"
#include "appearance/WindowAppearance.h"
#include "signin/SignInModel.h"
#include "widgets/ClickableLabel.h"
#include "widgets/FlatButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The gap between form items. The spacer at layout index 1 is made with it and collapsed to 0 by
// refresh outside register mode.
constexpr int kItemSpacing = 13;

// A 1-point line in the look's separator colour.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Reads the separator colour from the current palette on every paint.
        QPainter(this).fillRect(rect(), AdaptiveColor::separator(palette()));
    }
};

// Separator lines with stretch 1 on both sides of the fixed-width word keep the word centred.
QWidget* orDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    auto* word = new ToneLabel(QStringLiteral("OR"), ToneLabel::Tone::Tertiary, divider);
    QFont font = designFont(11.5);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    word->setFont(font);
    row->addWidget(new SeparatorLine(divider), 1, Qt::AlignVCenter);
    row->addWidget(word, 0, Qt::AlignVCenter);
    row->addWidget(new SeparatorLine(divider), 1, Qt::AlignVCenter);
    return divider;
}

// Both strings are HTML-escaped because the label shows rich text; only the action part is bold
// and coloured.
QString modeLinkHtml(const QString& lead, const QString& action, const QColor& color) {
    return QStringLiteral("%1<b style=\"color:%2\">%3</b>")
        .arg(lead.toHtmlEscaped(), color.name(), action.toHtmlEscaped());
}
} // namespace

EmailSignInForm::EmailSignInForm(SignInModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_fullName = new SignInLineEdit;
    m_fullName->setPlaceholderText(QStringLiteral("Adv. Meera Raghavan"));
    m_fullNameRow = new SignInFieldRow(QStringLiteral("Full name"), m_fullName, this);

    m_email = new SignInLineEdit;
    m_email->setPlaceholderText(QStringLiteral("Email address"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    auto* emailRow = new SignInFieldRow(QStringLiteral("Email"), m_email, this);

    auto* passwordHeader = new QWidget;
    auto* headerRow = new QHBoxLayout(passwordHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    // The caption row also carries "Forgot?" at its right end, pushed there by the stretch.
    headerRow->addWidget(SignInFieldRow::makeCaption(QStringLiteral("Password"), passwordHeader));
    headerRow->addStretch(1);
    // Made with an empty Look, then given its look as a function of a palette instead of fixed
    // colours.
    m_forgot = new FlatButton(QStringLiteral("Forgot?"), FlatButton::Look(), passwordHeader);
    m_forgot->setLook([](const QPalette& look) {
        return FlatButton::plain(SignInPalette::actionText(look), designFont(12.5));
    });
    headerRow->addWidget(m_forgot);
    m_password = new SignInLineEdit;
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* passwordRow = new SignInFieldRow(passwordHeader, m_password, this);
    m_passwordRow = passwordRow;
    // Parented to the password row and appended to that row's layout, so the hint sits under the
    // field.
    m_hint = new ToneLabel(QStringLiteral("At least 8 characters."), ToneLabel::Tone::Secondary, passwordRow);
    m_hint->setFont(designFont(11.5));
    passwordRow->layout()->addWidget(m_hint);

    // The label is left empty here; refresh sets "Sign in" or "Create account".
    m_submit = new FlatButton(
        QString(), FlatButton::prominent(SignInPalette::actionBlue(), designFont(15, QFont::DemiBold), 44),
        this);

    m_mobile = new FlatButton(QStringLiteral("Sign in with mobile number"), FlatButton::Look(), this);
    m_mobile->setLook([](const QPalette& look) {
        FlatButton::Look mobileLook;
        mobileLook.text = SignInPalette::mobileText(look);
        mobileLook.fill = SignInPalette::mobileFill(look);
        mobileLook.border = SignInPalette::mobileBorder(look);
        mobileLook.cornerRadius = 8;
        mobileLook.font = designFont(14, QFont::DemiBold);
        mobileLook.height = 42;
        mobileLook.iconSize = 16;
        mobileLook.iconSpacing = 8;
        return mobileLook;
    });
    m_mobile->setPictogram(QStringLiteral("iphone"));

    auto* note = new ToneLabel(QString(), ToneLabel::Tone::Secondary, this);
    note->setFont(designFont(11.5));
    note->setWordWrap(true);
    note->setText(
        QStringLiteral("Use your registered mobile number and a one-time code. Already use our Dorvale case "
                       "diary? It\u2019s the same account, and your saved judgments come with you."));
    note->setLineSpacing(2);

    // Its text is written by refresh.
    m_modeLink = new ClickableLabel(this);
    m_modeLink->setFont(designFont(13.5));
    m_modeLink->setTextFormat(Qt::RichText);

    layout->addWidget(m_fullNameRow);
    // This spacer is layout item 1, which refresh looks up by index and resizes; adding any item
    // before it would break that lookup.
    layout->addSpacing(kItemSpacing);
    layout->addWidget(emailRow);
    layout->addSpacing(kItemSpacing);
    layout->addWidget(passwordRow);
    layout->addSpacing(kItemSpacing + 3);
    layout->addWidget(m_submit);
    layout->addSpacing(kItemSpacing);
    layout->addWidget(orDivider(this));
    layout->addSpacing(kItemSpacing);
    layout->addWidget(m_mobile);
    layout->addSpacing(9 - 3);
    layout->addWidget(note);
    layout->addSpacing(kItemSpacing + 22);
    layout->addWidget(m_modeLink, 0, Qt::AlignLeft);

    // The Tab chain follows the visual order, except that "Forgot?" comes after the submit button
    // even though it sits above it.
    setTabOrder(m_fullName, m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_submit);
    setTabOrder(m_submit, m_forgot);
    setTabOrder(m_forgot, m_mobile);
    setTabOrder(m_mobile, m_modeLink);

    // textEdited fires only for user edits, not for text set from code, so texts written back from
    // the model do not loop into it again.
    connect(m_fullName, &QLineEdit::textEdited, model, &SignInModel::setFullName);
    connect(m_email, &QLineEdit::textEdited, model, &SignInModel::setEmail);
    connect(m_password, &QLineEdit::textEdited, model, &SignInModel::setPassword);
    connect(m_password, &QLineEdit::returnPressed, model, &SignInModel::submitEmail);
    connect(m_submit, &QAbstractButton::clicked, model, &SignInModel::submitEmail);
    connect(m_forgot, &QAbstractButton::clicked, model, &SignInModel::forgotPassword);
    connect(m_mobile, &QAbstractButton::clicked, model,
            [model] { model->switchMode(SignInModel::Mode::Phone); });
    // Toggles between SignIn and Register; from any other mode it goes to SignIn.
    connect(m_modeLink, &ClickableLabel::clicked, model, [model] {
        model->switchMode(model->mode() == SignInModel::Mode::SignIn ? SignInModel::Mode::Register
                                                                     : SignInModel::Mode::SignIn);
    });
    connect(model, &SignInModel::changed, this, &EmailSignInForm::refresh);
    refresh();
}

QWidget* EmailSignInForm::fullNameRow() const {
    return m_fullNameRow;
}

QLabel* EmailSignInForm::passwordHint() const {
    return m_hint;
}

QWidget* EmailSignInForm::firstFocus() const {
    // In register mode focus starts on the full-name field, which is only shown then; otherwise it
    // starts on email. The cast gives both branches of ?: the same type.
    return m_model->mode() == SignInModel::Mode::Register ? static_cast<QWidget*>(m_fullName) : m_email;
}

QWidget* EmailSignInForm::lastFocus() const {
    return m_modeLink;
}

void EmailSignInForm::refresh() {
    const bool registering = m_model->mode() == SignInModel::Mode::Register;
    syncText(m_fullName, m_model->fullName());
    syncText(m_email, m_model->email());
    syncText(m_password, m_model->password());
    // Hiding the row alone would leave its spacer behind. The block below finds layout item 1 and
    // sets its height to kItemSpacing or 0; the casts skip the resize if the layout is not shaped
    // as expected.
    syncShown(m_fullNameRow, registering);
    // The row's spacing goes with it.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        if (auto* spacer = box->itemAt(1)->spacerItem())
            spacer->changeSize(0, registering ? kItemSpacing : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    syncShown(m_forgot, !registering);
    syncShown(m_hint, registering);
    m_submit->setText(registering ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    // The button is enabled only when the model says the email form can be submitted.
    m_submit->setEnabled(m_model->canSubmitEmail());
    // Read from the current palette on each refresh and written into the rich text as a colour
    // name.
    const QColor action = SignInPalette::actionText(palette());
    m_modeLink->setText(
        registering
            ? modeLinkHtml(QStringLiteral("Already have an account? "), QStringLiteral("Sign in"), action)
            : modeLinkHtml(QStringLiteral("New here? "), QStringLiteral("Create an account"), action));
    // Invalidated so the resized spacer and the shown or hidden rows take effect in the next
    // layout pass.
    layout()->invalidate();
}

void EmailSignInForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The m_modeLink check skips refresh for palette changes that arrive before the constructor
    // has made the link, when other widgets may not exist yet either.
    if (event->type() == QEvent::PaletteChange && m_modeLink)
        refresh(); // the link's colour is written into its text
}
