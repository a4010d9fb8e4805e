#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

// A part of a window the pointer drags to move or resize something. It reports the press, then the
// translation since the press in screen coordinates once the pointer has moved far enough, then the
// end of a drag; its owner turns those into positions or sizes. What it looks like, how far the
// pointer must move and in which directions it counts follow from its look:
// - GrabBar: a small capsule on the grouped background, the height its owner gives; an open hand
//   that closes while held. A drag starts after one point.
// - Corner: the diagonal-arrows symbol inside a margin that also answers to the pointer. A drag
//   starts once the pointer has left the margin's width.
// - Divider: a thin separator line with a grip, the width its owner gives; only the horizontal
//   movement counts. A drag starts after one point.
class DragHandle final : public QWidget {
    Q_OBJECT

public:
    enum class Look { GrabBar, Corner, Divider };

    static constexpr int kCornerMargin = 10;
    static constexpr int kCornerSymbolSize = 11;

    explicit DragHandle(Look look, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();
    void dragged(QPointF translation);
    // The end of a drag; a press and release without a drag is none.
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double startDistance() const;

    const Look m_look;
    std::optional<QPointF> m_pressAt; // global
    bool m_dragging = false;
};
