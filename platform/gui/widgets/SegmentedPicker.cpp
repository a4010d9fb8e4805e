#include "SegmentedPicker.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// One segment: its label, on a raised chip when chosen.
class Segment : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setFont(designFont(13, QFont::Medium));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AdaptiveColor::isDark(palette());
        if (isChecked()) {
            QPainterPath chip;
            chip.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
            painter.fillPath(chip, dark ? QColor(99, 99, 102) : QColor(Qt::white));
            if (!dark) {
                painter.setPen(QColor(0, 0, 0, 30));
                painter.drawPath(chip);
            }
        }
        painter.setPen(AdaptiveColor::label(palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels.at(i), this);
        m_group->addButton(segment, i);
        layout->addWidget(segment, 1);
    }
    if (auto* first = m_group->button(0))
        first->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::currentChanged);
    setFixedHeight(28);
}

int SegmentedPicker::currentIndex() const {
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (auto* button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedPicker::count() const {
    return int(m_group->buttons().size());
}

QString SegmentedPicker::label(int index) const {
    auto* button = m_group->button(index);
    return button ? button->text() : QString();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 8, 8);
    const bool dark = AdaptiveColor::isDark(palette());
    painter.fillPath(track, dark ? QColor(118, 118, 128, 60) : QColor(118, 118, 128, 30));
}
