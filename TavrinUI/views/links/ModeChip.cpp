#include "links/ModeChip.h"

#include "design/DesignFont.h"
#include "icons/SystemIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

ModeChip::ModeChip(QWidget* parent) : ModeCapsule(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);
    m_symbol = new QLabel(this);
    row->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = textStyleFont(TextStyle::Caption);
    font.setWeight(QFont::Medium);
    m_title->setFont(font);
    row->addWidget(m_title, 1);
}

void ModeChip::setContent(const QString& title, const QString& systemImage) {
    m_title->setText(title);
    setAccessibleName(title);
    m_symbol->setPixmap(
        SystemIcons::tinted(systemImage, 14, palette().color(QPalette::WindowText), devicePixelRatioF()));
}

void ModeChip::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ModeChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
        Q_EMIT clicked();
    else
        ModeCapsule::keyPressEvent(event);
}

QSize ModeChip::sizeHint() const {
    // Wide enough for the text on one line; the pane narrows it where there is no room, and the
    // text wraps to a second line.
    const QSize wrapped = ModeCapsule::sizeHint();
    const int oneLine = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 2;
    return QSize(wrapped.width() - m_title->sizeHint().width() + oneLine, wrapped.height());
}
