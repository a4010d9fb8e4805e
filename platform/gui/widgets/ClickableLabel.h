#pragma once

#include "ToneLabel.h"

// A line of text that acts when clicked anywhere on it (not drawn as a button). It takes the focus
// by Tab, shows a focus ring then, and Space or Return activates it.
class ClickableLabel : public ToneLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
};
