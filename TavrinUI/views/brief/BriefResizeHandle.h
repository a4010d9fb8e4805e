#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

// The brief panel's bottom-trailing corner: a small diagonal-arrows symbol with a 10-point margin
// that answers to the pointer. Dragging it reports the translation since the press once the pointer
// has moved 10 points.
class BriefResizeHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 10;
    static constexpr int kSymbolSize = 11;

    explicit BriefResizeHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void pressed();
    void resized(QPointF translation);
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
