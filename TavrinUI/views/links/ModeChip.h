#pragma once

#include "links/ModeCapsule.h"

class QLabel;

// The banner while an ink tool draws: the tool's symbol and "… — tap to stop"; a click anywhere on
// it stops the tool.
class ModeChip : public ModeCapsule {
    Q_OBJECT

public:
    explicit ModeChip(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& systemImage);
    QLabel* title() const { return m_title; }

Q_SIGNALS:
    void clicked();

public:
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_symbol;
    QLabel* m_title;
};
