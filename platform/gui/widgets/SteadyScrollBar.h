#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <optional>

// A scroll bar that repaints on a change of its range, value or steps only when what it draws
// changes: the thumb's rectangle, whether it stands at either end, or its state. A long list whose
// rows change height far from the screen moves its range by a few points at every edit and leaves
// the thumb where it was; a plain scroll bar would paint itself again each time.
class SteadyScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect bar;
        QRect thumb;
        bool atStart = false;
        bool atEnd = false;
        QStyle::State state;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    // What the last paint drew, or the last repaint asked for will draw.
    std::optional<Look> m_shown;
};
