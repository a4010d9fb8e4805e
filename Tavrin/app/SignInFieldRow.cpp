/*
 * Draws the sign-in forms' text field with its own rounded border over a transparent base, and
 * stacks a caption or header widget above such a field in one row. The two free helpers change a
 * field's text or a widget's visibility only when the new value differs, so a refresh that changes
 * nothing leaves the caret and the layout alone.
 */
#include "SignInFieldRow.h"

#include "SignInPalette.h"
#include "appearance/WindowAppearance.h"
#include "widgets/ToneLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kFieldHeight = 42;
constexpr int kHorizontalPadding = 13;
constexpr qreal kCornerRadius = 8;
constexpr int kCaptionSpacing = 7;
} // namespace

SignInLineEdit::SignInLineEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setFixedHeight(kFieldHeight);
    setTextMargins(kHorizontalPadding - 2, 0, kHorizontalPadding - 2, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette own = palette();
    // The base is transparent in the active and the disabled groups alike, so the parent's
    // background shows inside the border however the field's state changes.
    own.setColor(QPalette::Base, Qt::transparent);
    own.setColor(QPalette::Disabled, QPalette::Base, Qt::transparent);
    setPalette(own);
}

void SignInLineEdit::paintEvent(QPaintEvent* event) {
    // The line edit paints its text and caret first; the border is stroked over it afterwards.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const qreal width = focused ? 1.5 : 1.0;
    QColor color = focused ? palette().color(QPalette::Highlight) : AdaptiveColor::separator(palette());
    // A disabled field keeps its border colour at 60% of the alpha it would have.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.6);
    painter.setPen(QPen(color, width));
    // Stroked along the inside edge: the path is inset by half the line width.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius,
                            kCornerRadius);
}

SignInFieldRow::SignInFieldRow(const QString& caption, SignInLineEdit* field, QWidget* parent)
    : QWidget(parent), m_field(field) {
    m_caption = makeCaption(caption, this);
    build(m_caption);
}

SignInFieldRow::SignInFieldRow(QWidget* header, SignInLineEdit* field, QWidget* parent)
    : QWidget(parent), m_field(field) {
    build(header);
}

void SignInFieldRow::build(QWidget* header) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCaptionSpacing);
    layout->addWidget(header);
    // The row becomes the field's Qt parent, so the field is deleted with the row.
    m_field->setParent(this);
    layout->addWidget(m_field);
}

QLabel* SignInFieldRow::makeCaption(const QString& text, QWidget* parent) {
    auto* caption = new ToneLabel(text, ToneLabel::Tone::Secondary, parent);
    caption->setFont(designFont(12.5, QFont::DemiBold));
    return caption;
}

void syncText(QLineEdit* field, const QString& value) {
    // Calling setText even with the same text would move the cursor to the end.
    if (field->text() != value)
        field->setText(value);
}

void syncShown(QWidget* widget, bool shown) {
    // isHidden() equal to shown means the state must change: a hidden widget (true) asked to show
    // (true) is shown, while a visible one asked to show is left alone.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}
