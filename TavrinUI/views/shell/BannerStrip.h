#pragma once

#include <QColor>
#include <QWidget>
#include <utility>

class QHBoxLayout;
class ToneLabel;

// A strip across the top of the window: a light tint of one colour (its dark-mode variant in dark
// mode) with a separator under it. The banners lay out their own content on it.
class BannerStrip : public QWidget {
    Q_OBJECT

public:
    BannerStrip(QColor light, QColor dark, qreal alpha, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Lays out the warning banners' row: a warning sign, then a wrapped footnote that takes the room
    // left; callers add their own controls after it. Returns the row and its note.
    std::pair<QHBoxLayout*, ToneLabel*> addWarningRow();

private:
    QColor m_light;
    QColor m_dark;
    qreal m_alpha;
};
