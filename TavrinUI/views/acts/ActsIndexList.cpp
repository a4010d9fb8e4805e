/*
 * Lists an Act's sections as wrapping rows. The model copies the controller's filtered sections
 * and tracks which row holds the current section. The delegate paints and measures each row from
 * its text. The view turns clicks, Return or Space into sectionChosen and scrolls to follow the
 * current row. A filter change resets the whole model. A change of current section only signals
 * the affected rows, which the view repaints without laying the list out again.
 */
#include "ActsIndexList.h"

#include "ActsStyle.h"
#include "acts/ActsController.h"
#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Row padding in pixels. The accent bar and the gap after it sit inside the padded area, before
// the text.
constexpr int kInsetTop = 5;
constexpr int kInsetLeading = 8;
constexpr int kInsetBottom = 5;
constexpr int kInsetTrailing = 6;
constexpr int kBarWidth = 2;
constexpr int kBarGap = 8;
constexpr int kMaxLines = 3;

QFont rowFont(bool current) {
    return designFont(12, current ? QFont::DemiBold : QFont::Normal);
}

// The width left for text after padding, bar and gap, never below 40. For example, a 300-wide row
// gives 300 - 8 - 2 - 8 - 6 = 276.
int textWidth(int rowWidth) {
    return std::max(40, rowWidth - kInsetLeading - kBarWidth - kBarGap - kInsetTrailing);
}

// The row's text rectangle height: the wrapped text, at most three lines.
int textHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    // Measures against a very tall rectangle so the wrapped height is not cut short, then caps it
    // at three line spacings.
    const int wrapped = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
    return std::min(wrapped, metrics.lineSpacing() * kMaxLines);
}

} // namespace

ActsIndexModel::ActsIndexModel(const ActsController& controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    connect(&controller, &ActsController::filteredSectionsChanged, this, &ActsIndexModel::reload);
    connect(&controller, &ActsController::currentSectionChanged, this, &ActsIndexModel::currentChanged);
    reload();
}

int ActsIndexModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant ActsIndexModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_sections.size())
        return {};
    if (role == Qt::DisplayRole)
        return ActsTexts::sectionHeading(m_sections.at(index.row()), QStringLiteral(" "));
    if (role == CurrentRole)
        return index.row() == m_currentRow;
    return {};
}

const ActSection& ActsIndexModel::sectionAt(int row) const {
    return m_sections.at(row);
}

int ActsIndexModel::currentRow() const {
    return m_currentRow;
}

// Matches by id against the filtered copy, so the result is -1 both when there is no current
// section and when the filter hides it.
int ActsIndexModel::rowOfCurrent() const {
    if (const auto& current = m_controller.currentSection())
        for (int i = 0; i < m_sections.size(); ++i)
            if (m_sections.at(i).id == current->id)
                return i;
    return -1;
}

void ActsIndexModel::reload() {
    // A full reset, because a filter change can replace every row. The current row is recomputed
    // against the new list before the reset ends.
    beginResetModel();
    m_sections = m_controller.filteredSections();
    m_currentRow = rowOfCurrent();
    endResetModel();
}

void ActsIndexModel::currentChanged() {
    const int before = m_currentRow;
    m_currentRow = rowOfCurrent();
    // Signals both the row that lost the current mark and the row that gained it, skipping -1, and
    // only for CurrentRole.
    for (int row : {before, m_currentRow})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {CurrentRole});
    // Only an actual move is announced, so the view does not scroll again when the row stays the
    // same.
    if (m_currentRow != before)
        Q_EMIT currentRowChanged(m_currentRow);
}

void ActsIndexDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool current = index.data(ActsIndexModel::CurrentRole).toBool();
    const QPalette& palette = option.palette;
    painter->save();
    if (current) {
        QColor wash = ActsStyle::accent(palette);
        wash.setAlphaF(0.12);
        painter->fillRect(option.rect, wash);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, ActsStyle::tertiaryFill(palette));
    }
    const QRect inner = option.rect.adjusted(kInsetLeading, kInsetTop, -kInsetTrailing, -kInsetBottom);
    if (current)
        painter->fillRect(QRect(inner.left(), inner.top(), kBarWidth, inner.height()),
                          ActsStyle::accent(palette));
    const QRect textRect(inner.left() + kBarWidth + kBarGap, inner.top(), textWidth(option.rect.width()),
                         inner.height());
    const QString text = index.data().toString();
    // Semibold only when it wraps onto no more lines than regular text, because sizeHint measured
    // the row in regular weight. For example, a heading that fits two regular lines but needs
    // three in semibold is drawn regular beside its bar.
    const bool semibold = current && textHeight(text, rowFont(true), textRect.width()) <=
                                         textHeight(text, rowFont(false), textRect.width());
    const QFont font = rowFont(semibold);
    painter->setFont(font);
    painter->setPen(AdaptiveColor::label(palette));
    // Clipping to the text rectangle cuts off text beyond three lines instead of letting it spill
    // into the next row.
    painter->setClipRect(textRect);
    painter->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    painter->setClipping(false);
    // The focus ring shows only while the list itself has keyboard focus, not merely because the
    // row is the view's current index.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 4, 4);
    }
    painter->restore();
}

QSize ActsIndexDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QListView*>(option.widget);
    // Measures against the viewport width, which is the width the rows actually occupy. It falls
    // back to the option rectangle when not inside a list view.
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int height = textHeight(index.data().toString(), rowFont(false), textWidth(width));
    return {width, height + kInsetTop + kInsetBottom};
}

ActsIndexView::ActsIndexView(ActsIndexModel* model, QWidget* parent) : QListView(parent) {
    setModel(model);
    setItemDelegate(new ActsIndexDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No selection: the current section is drawn from CurrentRole, never from the list's own
    // selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setResizeMode(QListView::Adjust);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this, model](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT sectionChosen(model->sectionAt(index.row()));
    });
    connect(model, &ActsIndexModel::currentRowChanged, this, &ActsIndexView::followCurrentRow);
}

void ActsIndexView::followCurrentRow(int row) {
    if (row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    // NoUpdate moves only the view's current index, which is the focus ring, and leaves any
    // selection untouched.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void ActsIndexView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // Calling QAbstractItemView's handler directly skips QListView's, so a current-row change only
    // repaints. Any other role list still goes through QListView.
    if (roles == QList<int>{ActsIndexModel::CurrentRole}) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void ActsIndexView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        Q_EMIT sectionChosen(static_cast<ActsIndexModel*>(model())->sectionAt(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

void ActsIndexView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Row heights depend on the width they wrap in.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}
