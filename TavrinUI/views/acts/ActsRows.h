#pragma once

#include "sync/api/ActHit.h"
#include "sync/api/ActRow.h"

#include <QWidget>

// A row that takes a click anywhere on it and, while selected, shows a 3-point accent bar at barX
// (with a light accent wash behind the row when washed is set). It is in the Tab order: Return or
// Space clicks it, Up and Down move the focus to the row above or below among its siblings, and a
// ring shows the focus.
class ActsSelectableRow : public QWidget {
    Q_OBJECT

public:
    ActsSelectableRow(bool washed, int barX, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The rows beside `parent`'s direct children, top to bottom; the first one takes the focus.
    static bool focusFirstRow(const QWidget* parent);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_washed;
    int m_barX;
    bool m_selected = false;
};

// One search hit: badge and year, the Act's title, the section line and the snippet.
class ActHitRow : public ActsSelectableRow {
    Q_OBJECT

public:
    explicit ActHitRow(const ActHit& hit, QWidget* parent = nullptr);
    const ActHit& hit() const { return m_hit; }
    QStringList shownTexts() const; // the texts on the row, top to bottom

private:
    ActHit m_hit;
};

// One major Act: its title, number and year, and section count.
class MajorActRow : public ActsSelectableRow {
    Q_OBJECT

public:
    explicit MajorActRow(const ActRow& row, QWidget* parent = nullptr);
    const ActRow& row() const { return m_row; }
    QStringList shownTexts() const;

private:
    ActRow m_row;
};
