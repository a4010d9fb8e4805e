#include "ResultRowView.h"

#include "ResearchColors.h"
#include "design/DesignFont.h"
#include "research/ResearchText.h"
#include "widgets/LineClampLabel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ResultRowView::ResultRowView(const CaseCard& card, QWidget* parent) : QWidget(parent), m_card(card) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 5 + 6, 14, 5 + 6);
    column->setSpacing(5);

    m_title = new LineClampLabel(ResearchText::rowTitle(card), 2, this);
    m_title->setFont(designFont(textStyleDesignPoints(TextStyle::Body), QFont::DemiBold));
    column->addWidget(m_title);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    m_badge = new QLabel(card.courtBadge.value_or(QStringLiteral("—")), this);
    m_badge->setTextFormat(Qt::PlainText);
    QFont badgeFont = textStyleFont(TextStyle::Caption);
    badgeFont.setBold(true);
    m_badge->setFont(badgeFont);
    const QColor fill = ResearchColors::withOpacity(badgeColor(), 0.18);
    m_badge->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 8px; padding: 1px 6px; }")
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(fill.alphaF()));
    meta->addWidget(m_badge);
    if (card.judgmentDate) {
        auto* date =
            new ToneLabel(ResearchText::shortDate(*card.judgmentDate), ToneLabel::Tone::Secondary, this);
        date->setFont(textStyleFont(TextStyle::Caption));
        meta->addWidget(date);
    }
    if (card.citation) {
        auto* citation = new ToneLabel(*card.citation, ToneLabel::Tone::Tertiary, this);
        citation->setFont(textStyleFont(TextStyle::Caption));
        citation->setMinimumWidth(0);
        citation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        meta->addWidget(citation, 1);
    } else {
        meta->addStretch(1);
    }
    column->addLayout(meta);

    const std::optional<QString> source = card.summary ? card.summary : card.headnote;
    if (source && !source->isEmpty()) {
        m_summary = new LineClampLabel(ResearchText::rowSummary(*source), 4, this);
        m_summary->setFont(textStyleFont(TextStyle::Callout));
        m_summary->setColor(AdaptiveColor::secondaryLabel(palette()));
        column->addWidget(m_summary);
    }
}

QString ResultRowView::titleText() const {
    return m_title->text();
}
QString ResultRowView::badgeText() const {
    return m_badge->text();
}
QString ResultRowView::summaryText() const {
    return m_summary ? m_summary->text() : QString();
}

QColor ResultRowView::badgeColor() const {
    return m_card.courtBadge == QStringLiteral("SC") ? ResearchColors::purple(palette())
                                                     : ResearchColors::teal(palette());
}

void ResultRowView::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ResultRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 8, 8);
        painter.fillPath(shape, ResearchColors::withOpacity(ResearchColors::accent(palette()), 0.16));
    }
    painter.setPen(AdaptiveColor::separator(palette()));
    painter.drawLine(QPointF(14, height() - 0.5), QPointF(width(), height() - 0.5));
    if (hasFocus()) {
        // The keyboard's place: a ring in the accent colour, clear of the selection's fill.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(7, 3, -7, -3), 8, 8);
    }
}

void ResultRowView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ResultRowView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ResultRowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ResultRowView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Q_EMIT stepRequested(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    }
    QWidget::keyPressEvent(event);
}
