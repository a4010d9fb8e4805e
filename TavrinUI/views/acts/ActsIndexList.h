#pragma once

#include "sync/api/ActSection.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class ActsController;

// The sections the Act index lists (the controller's filtered sections), one row each.
class ActsIndexModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { CurrentRole = Qt::UserRole + 1 };

    explicit ActsIndexModel(const ActsController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ActSection& sectionAt(int row) const;
    // The row of the current section, or -1 when the filter hides it.
    int currentRow() const;

Q_SIGNALS:
    // The current section moved to another row (-1: none shows it) without the rows changing.
    void currentRowChanged(int row);

private:
    void reload();
    void currentChanged();
    int rowOfCurrent() const;

    const ActsController& m_controller;
    QList<ActSection> m_sections;
    int m_currentRow = -1;
};

// An index row: a 2-point accent bar on the current section, then its number and heading in
// 12-point text, semibold when current, wrapped onto at most three lines. A row's height is that of
// its regular text whether current or not, so that becoming current never changes the layout (nor
// leaves a blank line under rows whose semibold text would wrap once more): the current row is
// semibold when that takes no more lines, else regular beside its bar.
class ActsIndexDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The index list. Rows are laid out in batches, so an Act of thousands of sections shows at once
// and fills in while the window stays responsive. Clicking a row makes its section current; the
// list's own selection never does. From the keyboard the arrows move a focus ring and Return or
// Space opens the section under it.
class ActsIndexView : public QListView {
    Q_OBJECT

public:
    explicit ActsIndexView(ActsIndexModel* model, QWidget* parent = nullptr);

    // The list's own current row (its focus ring) follows the current section, and the row is
    // scrolled into view: after the next-section button the ring is not left on the row before.
    void followCurrentRow(int row);

Q_SIGNALS:
    void sectionChosen(const ActSection& section);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A change of the current row only repaints its rows: a list laid out in batches would lay
    // out every row again and lose the user's scroll position.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
};
