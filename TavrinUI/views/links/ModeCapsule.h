#pragma once

#include <QWidget>

// The look of the banners over the page: a capsule of translucent window colour with a 1.5-point
// teal outline inside its edge, 14 points of room left and right and 8 above and below.
class ModeCapsule : public QWidget {
    Q_OBJECT

public:
    explicit ModeCapsule(QWidget* parent = nullptr);

    static QColor outlineColor(); // sRGB (0.19, 0.69, 0.78)

protected:
    void paintEvent(QPaintEvent* event) override;
};
