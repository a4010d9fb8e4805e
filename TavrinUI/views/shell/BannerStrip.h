#pragma once

#include <QColor>
#include <QWidget>

// A strip across the top of the window: a light tint of one colour (its dark-mode variant in dark
// mode) with a separator under it. The banners lay out their own content on it.
class BannerStrip : public QWidget {
    Q_OBJECT

public:
    BannerStrip(QColor light, QColor dark, qreal alpha, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_light;
    QColor m_dark;
    qreal m_alpha;
};
