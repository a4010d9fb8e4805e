/*
 * Builds the sign-in screen's form column as one vertical layout: an optional logo row, the header
 * and subtitle, the email form, a spinner, a status line, the privacy note with the keyring
 * notice, and the version line. The phone and firm forms are made only when first needed and
 * inserted after the email form. refresh runs on every model change and every account status
 * change; it reads the model, shows just the parts it calls for, gives focus to the new form when
 * the mode changes, and moves the status line under the field an error concerns.
 */
#include "SignInFormColumn.h"

#include "BrandAssets.h"
#include "EmailSignInForm.h"
#include "FirmKeyForm.h"
#include "PhoneCodeForm.h"
#include "SignInFieldRow.h"
#include "SignInPalette.h"
#include "appearance/WindowAppearance.h"
#include "icons/SystemIcons.h"
#include "signin/AuthController.h"
#include "signin/SignInModel.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A widget that adds space above its one child; hidden, both go.
QWidget* withSpaceAbove(QWidget* child, int space, QWidget* parent) {
    // The child goes into the box's layout, so it is reparented to the box; hiding the box hides
    // the child and removes its spacing too.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, space, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// The privacy note with its divider along the top edge of the 18 points above it, and under it, when
// shown, the notice of how long the sign-in is kept.
class PrivacyNote : public QWidget {
public:
    PrivacyNote(ToneLabel* text, ToneLabel* notice, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 18, 0, 0);
        row->setSpacing(7);
        auto* lock = new QLabel(this);
        // A 10-point lock in the faint ink colour, drawn for this widget's pixel ratio.
        lock->setPixmap(SystemIcons::tinted(QStringLiteral("lock.fill"), 10, SignInPalette::inkFaint(),
                                            devicePixelRatioF()));
        // The 2-point top margin and AlignTop keep the lock beside the first line of the text,
        // however many lines the note wraps to.
        lock->setContentsMargins(0, 2, 0, 0);
        row->addWidget(lock, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(text);
        texts->addWidget(notice);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The one-pixel line lies inside the 18-point top margin, so it never crosses the texts.
        QPainter(this).fillRect(QRect(0, 0, width(), 1), AdaptiveColor::separator(palette()));
    }
};

QWidget* compactLogoRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 28);
    layout->setSpacing(10);
    auto* logo = new QLabel(row);
    logo->setFixedSize(28, 28);
    QPixmap image = BrandAssets::brandLogo(28, row->devicePixelRatioF());
    {
        // Clipped to a rounded square of radius 6.16.
        QPixmap clipped(image.size());
        clipped.setDevicePixelRatio(image.devicePixelRatio());
        clipped.fill(Qt::transparent);
        QPainter painter(&clipped);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 28, 28), 6.16, 6.16);
        painter.setClipPath(shape);
        painter.drawPixmap(0, 0, image);
        painter.end();
        image = clipped;
    }
    logo->setPixmap(image);
    auto* name = new ToneLabel(QStringLiteral("Tavrin"), ToneLabel::Tone::Primary, row);
    name->setFont(designFont(17, QFont::DemiBold));
    layout->addWidget(logo, 0, Qt::AlignVCenter);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

} // namespace

SignInFormColumn::SignInFormColumn(SignInModel* model, bool compact, QWidget* parent)
    : QWidget(parent), m_model(model), m_compact(compact) {
    auto* layout = new QVBoxLayout(this);
    // Compact columns get 32 points at the sides and 24 at top and bottom; wide ones 40 and 32.
    const int side = compact ? 32 : 40;
    const int edge = compact ? 24 : 32;
    layout->setContentsMargins(side, edge, side, edge);
    layout->setSpacing(0);

    // In the wide layout, stretches above the header and above the version line centre the content
    // and push the version line down to the bottom; the compact one puts the logo row first and
    // one stretch at the very end, so everything sits at the top.
    if (!compact)
        layout->addStretch(1);
    else {
        m_logoRow = compactLogoRow(this);
        layout->addWidget(m_logoRow);
    }

    auto* headerBlock = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(headerBlock);
    headerLayout->setContentsMargins(0, 0, 0, 30);
    headerLayout->setSpacing(6);
    m_header = new ToneLabel(QString(), ToneLabel::Tone::Primary, headerBlock);
    m_header->setFont(designFont(24, QFont::DemiBold));
    m_header->setWordWrap(true);
    m_subtitle = new ToneLabel(QString(), ToneLabel::Tone::Secondary, headerBlock);
    m_subtitle->setFont(designFont(14.5));
    m_subtitle->setWordWrap(true);
    headerLayout->addWidget(m_header);
    headerLayout->addWidget(m_subtitle);
    layout->addWidget(headerBlock);

    // The phone and firm forms are built when first shown or asked for, below the email form.
    m_email = new EmailSignInForm(model, this);
    layout->addWidget(m_email);

    // Made without a parent; withSpaceAbove's layout reparents it into the box.
    m_spinner = new ActivitySpinner(20);
    m_busyBox = withSpaceAbove(m_spinner, 14, this);
    m_busyBox->layout()->setAlignment(m_spinner, Qt::AlignLeft);
    layout->addWidget(m_busyBox);

    m_status = new ToneLabel(QString(), ToneLabel::Tone::Secondary);
    m_status->setFont(textStyleFont(TextStyle::Footnote));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusBox = withSpaceAbove(m_status, 12, this);
    layout->addWidget(m_statusBox);

    m_keyring = new ToneLabel(QString(), ToneLabel::Tone::Secondary);
    m_keyring->setFont(designFont(11.5));
    m_keyring->setWordWrap(true);
    m_keyring->setLineSpacing(2);
    // Hidden until refresh finds a keyring notice in the model.
    m_keyring->hide();

    m_privacy = new ToneLabel(QString(), ToneLabel::Tone::Secondary);
    m_privacy->setFont(designFont(11.5));
    m_privacy->setWordWrap(true);
    m_privacy->setText(SignInModel::privacyNote());
    m_privacy->setLineSpacing(2);
    // PrivacyNote puts m_privacy and m_keyring into its own layout, which takes them as children.
    layout->addWidget(new PrivacyNote(m_privacy, m_keyring, this));

    if (!compact)
        layout->addStretch(1);
    m_version = new ToneLabel(SignInModel::versionLine(), ToneLabel::Tone::Tertiary);
    m_version->setFont(textStyleFont(TextStyle::Caption2));
    m_version->setAlignment(Qt::AlignHCenter);
    // Without a stretch above it, the compact layout's version line gets 36 points of space to set
    // it apart.
    layout->addWidget(withSpaceAbove(m_version, compact ? 36 : 14, this));
    if (compact)
        layout->addStretch(1);

    connect(model, &SignInModel::changed, this, &SignInFormColumn::refresh);
    if (AuthController* account = model->account())
        connect(account, &AuthController::statusMessageChanged, this, &SignInFormColumn::refresh);
    // Run once here so that the column matches the model before the first signal comes.
    refresh();
}

QLabel* SignInFormColumn::headerLabel() const {
    return m_header;
}
QLabel* SignInFormColumn::subtitleLabel() const {
    return m_subtitle;
}
QLabel* SignInFormColumn::keyringLabel() const {
    return m_keyring;
}
QLabel* SignInFormColumn::statusLabel() const {
    return m_status;
}
QLabel* SignInFormColumn::privacyLabel() const {
    return m_privacy;
}
QLabel* SignInFormColumn::versionLabel() const {
    return m_version;
}
QWidget* SignInFormColumn::busyIndicator() const {
    return m_busyBox;
}

PhoneCodeForm* SignInFormColumn::phoneForm() {
    if (!m_phone) {
        m_phone = new PhoneCodeForm(m_model, this);
        // Hidden so that refresh's syncShown shows it only in its own mode.
        m_phone->hide(); // until its mode comes
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(m_email) + 1, m_phone);
    }
    return m_phone;
}

FirmKeyForm* SignInFormColumn::firmForm() {
    if (!m_firm) {
        m_firm = new FirmKeyForm(m_model, this);
        m_firm->hide();
        auto* column = static_cast<QVBoxLayout*>(layout());
        // The firm form goes after the phone form if that exists, else after the email form, so
        // the order is email, phone, firm whichever was built first.
        column->insertWidget(column->indexOf(m_phone ? static_cast<QWidget*>(m_phone) : m_email) + 1, m_firm);
    }
    return m_firm;
}

QWidget* SignInFormColumn::firstFocus() const {
    switch (m_model->mode()) {
    case SignInModel::Mode::SignIn:
    case SignInModel::Mode::Register:
        return m_email->firstFocus();
    case SignInModel::Mode::Phone:
        // Null while the form is not built; refresh builds it before it asks, whenever the mode is
        // Phone or Firm.
        return m_phone ? m_phone->firstFocus() : nullptr;
    case SignInModel::Mode::Firm:
        return m_firm ? m_firm->firstFocus() : nullptr;
    }
    return nullptr;
}

void SignInFormColumn::refresh() {
    const auto mode = m_model->mode();
    m_header->setText(m_model->header());
    const auto subtitle = m_model->subtitle();
    m_subtitle->setText(subtitle.value_or(QString()));
    syncShown(m_subtitle, subtitle.has_value());
    const auto keyring = m_model->keyringNotice();
    m_keyring->setText(keyring.value_or(QString()));
    syncShown(m_keyring, keyring.has_value());
    syncShown(m_email, mode == SignInModel::Mode::SignIn || mode == SignInModel::Mode::Register);
    // A form is built only when its mode comes; once it exists it is kept in step so that it hides
    // again when the mode leaves.
    if (mode == SignInModel::Mode::Phone || m_phone)
        syncShown(phoneForm(), mode == SignInModel::Mode::Phone);
    if (mode == SignInModel::Mode::Firm || m_firm)
        syncShown(firmForm(), mode == SignInModel::Mode::Firm);
    // A form that comes into view takes the caret in its first field (the old one's may be gone).
    if (int(mode) != m_shownMode) {
        m_shownMode = int(mode);
        if (QWidget* first = firstFocus())
            first->setFocus(Qt::OtherFocusReason);
    }
    syncShown(m_busyBox, m_model->busy());
    const AuthController* account = m_model->account();
    // Without an account there is no message: the status box hides and nothing counts as an error.
    const auto message = account ? account->statusMessage() : std::nullopt;
    m_status->setText(message.value_or(QString()));
    syncShown(m_statusBox, message.has_value());
    // An error stands under the field it concerns, in the error colour; other news stays below.
    const bool error = message && account->statusIsError();
    if (error)
        m_status->setFixedColor(AdaptiveColor::systemRed(palette()));
    else
        m_status->setTone(ToneLabel::Tone::Secondary);
    // Only an error is moved under a field; other messages go back to the column's default place.
    placeStatus(error ? currentErrorAnchor() : nullptr);
}

QWidget* SignInFormColumn::currentErrorAnchor() const {
    switch (m_model->mode()) {
    case SignInModel::Mode::SignIn:
    case SignInModel::Mode::Register:
        return m_email->errorAnchor();
    case SignInModel::Mode::Phone:
        return m_phone ? m_phone->errorAnchor() : nullptr;
    case SignInModel::Mode::Firm:
        return m_firm ? m_firm->errorAnchor() : nullptr;
    }
    return nullptr;
}

void SignInFormColumn::placeStatus(QWidget* anchor) {
    auto* home = static_cast<QVBoxLayout*>(layout());
    QVBoxLayout* target = home;
    // With no anchor, the status goes right after the busy box; with an anchor whose parent has a
    // vertical layout, it goes right after the anchor there, as at 3 for an anchor at 2.
    int at = home->indexOf(m_busyBox) + 1; // below the forms and the progress indicator
    if (anchor && anchor->parentWidget())
        if (auto* form = qobject_cast<QVBoxLayout*>(anchor->parentWidget()->layout())) {
            target = form;
            at = form->indexOf(anchor) + 1;
        }
    // Already at that place: nothing moves.
    if (target->indexOf(m_statusBox) == at)
        return;
    if (QLayout* current = m_statusBox->parentWidget() ? m_statusBox->parentWidget()->layout() : nullptr)
        current->removeWidget(m_statusBox);
    m_statusBox->setParent(target->parentWidget());
    target->insertWidget(at, m_statusBox);
    // Changing a widget's parent hides it in Qt, so it is shown again when there is status text.
    syncShown(m_statusBox, !m_status->text().isEmpty());
}
