#include "links/LinkLabelSheet.h"

#include "design/DesignFont.h"
#include "links/FlowChips.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Whether anything but spaces and tabs is left: a line break counts as content for the button,
// though the save step trims it away.
bool hasContentForButton(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    return false;
}

} // namespace

LinkLabelSheet::LinkLabelSheet(const QString& initial, QStringList presets, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    const bool naming = initial.isEmpty();
    setWindowTitle(naming ? QStringLiteral("Name this link") : QStringLiteral("Edit label"));
    setMinimumSize(400, 340);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(18, 14, 18, 14);
    m_title = new QLabel(windowTitle(), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    head->addWidget(m_title, 1);
    head->addSpacing(8);
    m_close = new QPushButton(naming ? QStringLiteral("Skip") : QStringLiteral("Cancel"), this);
    m_close->setFlat(true);
    m_close->setAutoDefault(false);
    head->addWidget(m_close);
    column->addLayout(head);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 18, 18, 18);
    body->setSpacing(14);
    auto* prompt = new QLabel(QStringLiteral("How do these two passages relate?"), this);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setFont(textStyleFont(TextStyle::Subheadline));
    prompt->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(prompt);

    m_field = new QLineEdit(initial, this);
    m_field->setPlaceholderText(QStringLiteral("e.g. Distinguishes — different facts"));
    m_field->setFixedHeight(40);
    m_field->setTextMargins(6, 0, 6, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 8px;"
                                          " padding: 0 6px; background: palette(base); }"));
    body->addWidget(m_field);

    m_chips = new FlowChips(std::move(presets), this);
    body->addWidget(m_chips);

    m_save = new QPushButton(QStringLiteral("Save label"), this);
    m_save->setDefault(true);
    m_save->setMinimumHeight(42);
    m_save->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 8px; font-weight: 600; }"
        "QPushButton:disabled { background: palette(midlight); color: palette(mid); }"));
    body->addWidget(m_save);
    column->addLayout(body);
    column->addStretch(1);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &LinkLabelSheet::save);
    // Return in the field presses the default button, which runs the save step.
    connect(m_field, &QLineEdit::textChanged, this, &LinkLabelSheet::refreshSaveButton);
    connect(m_chips, &FlowChips::tapped, this, [this](const QString& preset) {
        m_field->setText(preset);
        m_field->setFocus();
    });
    refreshSaveButton();
}

void LinkLabelSheet::refreshSaveButton() {
    m_save->setEnabled(hasContentForButton(m_field->text()));
}

void LinkLabelSheet::save() {
    const QString label = m_field->text().trimmed();
    if (label.isEmpty())
        return;
    Q_EMIT saved(label);
    accept();
}

void LinkLabelSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_field->setFocus();
}
