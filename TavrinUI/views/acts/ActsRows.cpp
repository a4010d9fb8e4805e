/*
 * Provides a clickable list row that paints its own selection (an accent bar, optionally a light
 * wash) and a focus ring, and moves keyboard focus among sibling rows, plus two concrete rows
 * built from search-hit and major-Act data. Navigation treats only shown rows that are direct
 * children of one parent as siblings, ordered by their y position rather than creation order. The
 * concrete rows set their left content margin so the labels clear the bar that the base class
 * paints at barX.
 */
#include "ActsRows.h"

#include "ActsStyle.h"
#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "widgets/LineClampLabel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Wrapped text of at most maxLines lines, cut with an ellipsis.
LineClampLabel* wrapping(const QString& text, const QFont& font, ToneLabel::Tone tone, int maxLines,
                         QWidget* parent) {
    // The colour is taken from the parent's palette when the label is created, so a parent is
    // required; any tone other than Secondary or Tertiary gets the primary label colour.
    auto* label = new LineClampLabel(text, maxLines, parent);
    label->setFont(font);
    const QPalette& palette = parent->palette();
    label->setColor(tone == ToneLabel::Tone::Secondary  ? AdaptiveColor::secondaryLabel(palette)
                    : tone == ToneLabel::Tone::Tertiary ? AdaptiveColor::tertiaryLabel(palette)
                                                        : AdaptiveColor::label(palette));
    return label;
}

// The texts of the row's labels, in the order they were made (top to bottom).
QStringList labelTexts(const QWidget* row) {
    QStringList texts;
    // The search is recursive, so labels inside nested layouts' widgets count; hidden labels and
    // empty texts are skipped.
    for (const QWidget* child : row->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            text = label->text();
        else if (const auto* clamped = qobject_cast<const LineClampLabel*>(child))
            text = clamped->text();
        if (!text.isEmpty() && !child->isHidden())
            texts << text;
    }
    return texts;
}

// The shown rows among `parent`'s direct children, top to bottom.
QList<ActsSelectableRow*> rowsOf(const QWidget* parent) {
    QList<ActsSelectableRow*> rows;
    // A null parent yields no rows, so focusFirstRow() returns false.
    if (!parent)
        return rows;
    // Child order need not match layout position, so the rows are sorted by y; hidden rows are
    // left out so Up and Down never land on an invisible row.
    for (ActsSelectableRow* row :
         parent->findChildren<ActsSelectableRow*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->isHidden())
            rows.append(row);
    std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return rows;
}

void focusRow(ActsSelectableRow* row) {
    row->setFocus(Qt::TabFocusReason);
    // Inside a scroll area the row comes into view.
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(row, 0, 0);
            break;
        }
}

} // namespace

ActsSelectableRow::ActsSelectableRow(bool washed, int barX, QWidget* parent)
    : QWidget(parent), m_washed(washed), m_barX(barX) {
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click selects through clicked() without taking the focus or
    // drawing the ring.
    setFocusPolicy(Qt::TabFocus);
}

bool ActsSelectableRow::focusFirstRow(const QWidget* parent) {
    const QList<ActsSelectableRow*> rows = rowsOf(parent);
    if (rows.isEmpty())
        return false;
    focusRow(rows.first());
    return true;
}

void ActsSelectableRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Activation keys emit the same clicked() as a mouse click and are not passed on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const QList<ActsSelectableRow*> rows = rowsOf(parentWidget());
        // At the ends the target index falls outside the list and nothing moves; for example, with
        // three rows and focus on the first, Up gives -1. The key is consumed either way, so the
        // enclosing scroll area does not scroll.
        const qsizetype at = rows.indexOf(this) + (key == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < rows.size())
            focusRow(rows.at(at));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActsSelectableRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaint so the focus ring appears or disappears.
    update();
}

void ActsSelectableRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ActsSelectableRow::setSelected(bool selected) {
    // An unchanged state skips the repaint, since markSelection() sets every row on each call.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ActsSelectableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor accent = ActsStyle::accent(palette());
    // The wash is the accent at 7% opacity and is drawn only for washed rows, under the bar.
    if (m_selected && m_washed) {
        QColor wash = accent;
        wash.setAlphaF(0.07);
        painter.fillRect(rect(), wash);
    }
    if (m_selected)
        painter.fillRect(QRect(m_barX, 0, 3, height()), accent);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The ring is inset 3 pixels horizontally and 2 vertically with rounded corners, so it
        // stays inside the row's own rect.
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 2, -3, -2), 6, 6);
    }
}

void ActsSelectableRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must land inside the row, so pressing and then dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

ActHitRow::ActHitRow(const ActHit& hit, QWidget* parent) : ActsSelectableRow(true, 14, parent), m_hit(hit) {
    // Insets of the list row (10, 14, 10, 12), then the bar (3) and its gap (9).
    auto* column = new QVBoxLayout(this);
    // With the bar at x 14 to 17 and a 9-point gap, the content starts at 26.
    column->setContentsMargins(14 + 12, 10, 12, 10);
    column->setSpacing(5);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* badge = new ActsStyle::Badge(this);
    badge->setLabel(hit.jurisdictionLabel());
    top->addWidget(badge);
    if (const auto year = ActsTexts::hitYear(hit)) {
        auto* yearLabel = new ToneLabel(*year, ToneLabel::Tone::Tertiary, this);
        yearLabel->setFont(textStyleFont(TextStyle::Caption2));
        top->addWidget(yearLabel);
    }
    top->addStretch(1);
    column->addLayout(top);

    column->addWidget(
        wrapping(hit.actTitle, designFont(14, QFont::DemiBold), ToneLabel::Tone::Primary, 3, this));
    if (const auto line = ActsTexts::hitSectionLine(hit)) {
        // Whole-Act hits get a smaller, tertiary, single-line section line; section hits get
        // Caption, secondary, up to two lines.
        const bool wholeAct = hit.granularity == QStringLiteral("whole-act");
        column->addWidget(wrapping(*line, textStyleFont(wholeAct ? TextStyle::Caption2 : TextStyle::Caption),
                                   wholeAct ? ToneLabel::Tone::Tertiary : ToneLabel::Tone::Secondary,
                                   wholeAct ? 1 : 2, this));
    }
    // A missing or empty snippet adds no label, so the row ends at the section line.
    if (hit.snippet && !hit.snippet->isEmpty())
        column->addWidget(wrapping(*hit.snippet, designFont(12), ToneLabel::Tone::Secondary, 3, this));
}

QStringList ActHitRow::shownTexts() const {
    return labelTexts(this);
}

MajorActRow::MajorActRow(const ActRow& row, QWidget* parent)
    : ActsSelectableRow(false, 12, parent), m_row(row) {
    // Insets of the list row (9, 12, 9, 10), then the bar (3) and its gap (9).
    auto* column = new QVBoxLayout(this);
    // With the bar at x 12 to 15 and a 9-point gap, the content starts at 24.
    column->setContentsMargins(12 + 12, 9, 10, 9);
    column->setSpacing(3);
    column->addWidget(
        wrapping(row.actTitle, designFont(14, QFont::DemiBold), ToneLabel::Tone::Primary, 3, this));
    auto* facts = new QHBoxLayout;
    facts->setSpacing(6);
    // When both facts are missing the facts row holds only its stretch and shows nothing.
    const auto numberAndYear = ActsTexts::numberAndYear(row.actNumber, row.enactmentDate);
    if (numberAndYear) {
        auto* label = new ToneLabel(*numberAndYear, ToneLabel::Tone::Secondary, this);
        label->setFont(textStyleFont(TextStyle::Caption2));
        facts->addWidget(label);
    }
    if (const auto count = ActsTexts::sectionCountText(row.sectionCount)) {
        auto* label = new ToneLabel(*count, ToneLabel::Tone::Tertiary, this);
        label->setFont(textStyleFont(TextStyle::Caption2));
        facts->addWidget(label);
    }
    facts->addStretch(1);
    column->addLayout(facts);
}

QStringList MajorActRow::shownTexts() const {
    return labelTexts(this);
}
