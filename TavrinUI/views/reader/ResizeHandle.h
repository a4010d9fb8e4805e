#pragma once

#include <QWidget>

// The 11-point divider before a side panel of the reading pane: a thin separator line with a grip
// on it. Dragging it reports the horizontal translation since the press (from the first point of
// movement on) and then the end of the drag; the owner turns those into widths.
class ResizeHandle : public QWidget {
    Q_OBJECT

public:
    explicit ResizeHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

Q_SIGNALS:
    void dragChanged(double translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<double> m_pressX; // global x of the press
    bool m_dragging = false;
};
