#pragma once

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

// The platform's indeterminate progress indicator: twelve spokes fading round a circle. It turns
// only while visible.
class QPainter;

class ActivitySpinner : public QWidget {
    Q_OBJECT

public:
    explicit ActivitySpinner(int diameter = 20, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    // The spokes' colour; by default the palette's secondary text.
    void setColor(const QColor& color);
    // Draws the indicator at one step of its turn into frame, for views that draw their own rows.
    static void paint(QPainter& painter, const QRectF& frame, int step, QColor color);
    static constexpr int kStepMs = 80;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_step = 0;
    QColor m_color;
    QTimer m_timer;
};
