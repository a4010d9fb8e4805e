#pragma once

#include "documents/DocumentsRow.h"

#include <QStyledItemDelegate>

// Draws the rows of the documents column (DocumentsColumnModel::RowRole): a document's header line
// (disclosure slot, title, AI, upload and offline marks), a bookmark under it, the Orders header with
// its count, and an order indented under it. It only draws what the row says; the disclosure's
// hit area is given to the view, which handles the press. The marks' help texts are tooltips.
class DocumentRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kDocumentHeight = 34;
    static constexpr int kBookmarkHeight = 28;
    static constexpr int kOrderIndent = 18;

    explicit DocumentRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a press folds the row's bookmarks (a document with bookmarks) or the orders (the
    // header); empty for other rows.
    static QRect disclosureRect(const DocumentsRow& row, const QRect& rowRect);
    // The row's marks, left to right, with the rectangles they are drawn in.
    static QList<std::pair<StatusMark, QRect>> markRects(const DocumentsRow& row, const QRect& rowRect);
    // The look's shade of a mark colour.
    static QColor markColor(MarkTone tone, const QPalette& palette);

    // Moves the "Saving offline" indicators one step on.
    void advanceSpinner() { ++m_spinnerStep; }

private:
    void paintDocument(QPainter& painter, const QStyleOptionViewItem& option, const DocumentsRow& row) const;
    void paintBookmark(QPainter& painter, const QStyleOptionViewItem& option, const DocumentsRow& row) const;
    void paintOrdersHeader(QPainter& painter, const QStyleOptionViewItem& option,
                           const DocumentsRow& row) const;

    int m_spinnerStep = 0;
};
