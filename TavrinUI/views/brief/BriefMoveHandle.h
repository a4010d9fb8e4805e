#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

// The brief panel's grab bar: 18 points high, a small capsule on the secondary background. Dragging
// it reports the translation since the press, in screen coordinates, once the pointer has moved.
class BriefMoveHandle final : public QWidget {
    Q_OBJECT

public:
    explicit BriefMoveHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void moved(QPointF translation);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
