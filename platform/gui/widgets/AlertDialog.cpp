#include "AlertDialog.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kAlertWidth = 320;
}

AlertDialog::AlertDialog(const QString& title, const QString& message, QList<Button> buttons, QWidget* parent)
    : QDialog(parent), m_buttons(std::move(buttons)) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kAlertWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    m_title = new ToneLabel(title, ToneLabel::Tone::Primary, this);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message = new ToneLabel(message, ToneLabel::Tone::Secondary, this);
    m_message->setFont(textStyleFont(TextStyle::Footnote));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setVisible(!message.isEmpty());
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto* push = new QPushButton(m_buttons[i].text, this);
        push->setMinimumHeight(30);
        if (m_buttons[i].role == Role::Destructive) {
            QPalette red = push->palette();
            red.setColor(QPalette::ButtonText, AdaptiveColor::systemRed(palette()));
            push->setPalette(red);
        }
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_pushButtons.append(push);
        row->addWidget(push);
    }
    // The first Default button answers Return; a destructive one never does.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].role == Role::Default) {
            m_pushButtons[i]->setDefault(true);
            break;
        }
    }
    layout->addLayout(row);
}

QLineEdit* AlertDialog::addTextField(const QString& placeholder) {
    if (m_field)
        return m_field;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->count() - 1, m_field);
    m_field->setFocus();
    return m_field;
}

QString AlertDialog::title() const {
    return m_title->text();
}

QString AlertDialog::message() const {
    return m_message->text();
}

QPushButton* AlertDialog::button(const QString& text) const {
    for (QPushButton* push : m_pushButtons) {
        if (push->text() == text)
            return push;
    }
    return nullptr;
}

void AlertDialog::reject() {
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].role == Role::Cancel) {
            choose(i);
            return;
        }
    }
    m_chosen = true;
    QDialog::reject();
}

void AlertDialog::withdraw() {
    m_chosen = true;
    hide();
    deleteLater();
}

void AlertDialog::choose(int index) {
    if (m_chosen)
        return;
    m_chosen = true;
    // Close first: the action may replace what this alert shows.
    const std::function<void()> action = m_buttons[index].action;
    if (m_buttons[index].role == Role::Cancel)
        QDialog::reject();
    else
        accept();
    if (action)
        action();
}
