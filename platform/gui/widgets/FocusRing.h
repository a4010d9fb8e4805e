#pragma once

#include <QPointer>
#include <QWidget>

// The ring that shows which large area holds the keyboard's focus (a page, a canvas), drawn over
// it inside its edges while the focus is there. It follows its target's geometry, takes no clicks,
// and gives way once the target is clicked: a pointer shows where it works by itself.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    // A sibling of target (the ring lives in target's parent; in target itself when it has none).
    explicit FocusRing(QWidget* target);

    static constexpr int kWidth = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_target;
};
