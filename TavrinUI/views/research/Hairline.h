#pragma once

#include "appearance/WindowAppearance.h"

#include <QPainter>
#include <QWidget>

// A one-pixel divider in the platform's separator colour, across (horizontal) or down (vertical).
class Hairline : public QWidget {
public:
    explicit Hairline(Qt::Orientation orientation, QWidget* parent = nullptr) : QWidget(parent) {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AdaptiveColor::separator(palette()));
    }
};
