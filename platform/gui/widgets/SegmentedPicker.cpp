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
        setFont(designFont(13, QFont::Medium));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 28}; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen) {
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AdaptiveColor::isDark(palette());
        if (m_chosen) {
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

private:
    bool m_chosen = false;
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
    // Segments are not checkable buttons: Qt takes Tab from every checkable button of a group but the
    // checked one, and every segment must be a Tab stop of its own. The picker keeps one chosen.
    m_group->setExclusive(false);
    setCurrentIndex(0);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        setCurrentIndex(index); // a click on the chosen segment leaves it chosen
        Q_EMIT currentChanged(index);
    });
    setFixedHeight(28);
}

int SegmentedPicker::currentIndex() const {
    for (QAbstractButton* button : m_group->buttons())
        if (static_cast<Segment*>(button)->isChosen())
            return m_group->id(button);
    return -1;
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (!m_group->button(index))
        return;
    for (QAbstractButton* button : m_group->buttons())
        static_cast<Segment*>(button)->setChosen(m_group->id(button) == index);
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
