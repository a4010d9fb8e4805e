#pragma once

#include <QAbstractButton>

// The round button floating over the page that opens the AI assistant for the document: a
// "sparkles" pictogram on glass, 56 points across. The whole circle takes clicks, the corners of
// its square do not.
class FloatingAIButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kDiameter = 56;

    explicit FloatingAIButton(QWidget* parent = nullptr);
    // The size the pictogram is drawn at (device-independent pixels).
    static int pictogramSide();
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
};
