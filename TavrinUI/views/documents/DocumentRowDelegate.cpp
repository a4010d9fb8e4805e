/*
 * Paints each row of the documents list from the DocumentsRow read out of RowRole. paint draws the
 * selection and the focus ring, then hands the row to one of three painters by its kind; Document
 * and Order rows share one painter. Layout runs left to right from contentLeft, while marks and
 * counts are placed from contentRight, so titles are elided into the space between. markRects and
 * disclosureRect are static so the column's view can hit-test the same rectangles that are
 * painted, and helpEvent uses markRects for the tooltips.
 */
#include "DocumentRowDelegate.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "documents/DocumentTexts.h"
#include "documents/DocumentsColumnModel.h"
#include "icons/SystemIcons.h"
#include "widgets/ActivitySpinner.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace {

constexpr int kInset = 8;    // the selection's margin from the column's edges
constexpr int kPadding = 10; // from the selection's edge to the content
constexpr int kSpacing = 6;
constexpr int kSlot = 12; // the disclosure's slot
constexpr int kIcon = 16;
constexpr int kMark = 14;
// The extra indent of a bookmark row under its document.
constexpr int kBookmarkInset = 20;

DocumentsRow rowOf(const QModelIndex& index) {
    return index.data(DocumentsColumnModel::RowRole).value<DocumentsRow>();
}

// Order rows sit kOrderIndent further right than any other kind.
int contentLeft(const DocumentsRow& row, const QRect& rect) {
    return rect.left() + kInset + kPadding +
           (row.kind == DocumentsRow::Kind::Order ? DocumentRowDelegate::kOrderIndent : 0);
}

int contentRight(const QRect& rect) {
    return rect.right() - kInset - kPadding;
}

QRect centred(int left, int size, const QRect& rect) {
    // Centres the square vertically, moving even sizes down one pixel. In a row with top 0 and
    // height 34, center().y() is 16, so a 14-pixel mark spans 10 to 23, leaving 10 pixels above
    // and 10 below.
    return QRect(left, rect.center().y() - size / 2 + (size % 2 == 0 ? 1 : 0), size, size);
}

void drawIcon(QPainter& painter, const QString& name, const QRect& frame, const QColor& color) {
    // Tinted at the device's pixel ratio, so the icon stays sharp on high-density screens.
    painter.drawPixmap(
        frame, SystemIcons::tinted(name, frame.width(), color, painter.device()->devicePixelRatioF()));
}

// The refused-upload pictogram is a filled badge whose mark is cut out of its own colours; tinting
// it would fill the cut-out too.
void drawMark(QPainter& painter, const StatusMark& mark, const QRect& frame, const QColor& color) {
    // Red marks use the icon's own colours; every other tone is tinted.
    if (mark.tone == MarkTone::Red)
        painter.drawPixmap(
            frame,
            SystemIcons::icon(mark.systemImage).pixmap(frame.size(), painter.device()->devicePixelRatioF()));
    else
        drawIcon(painter, mark.systemImage, frame, color);
}

void drawChevron(QPainter& painter, bool expanded, const QRect& slot, const QPalette& palette) {
    // Centres the 10-pixel chevron in the 12-pixel slot, one pixel in from its left.
    const QRect frame = centred(slot.left() + (kSlot - 10) / 2, 10, slot);
    drawIcon(painter, expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), frame,
             AdaptiveColor::secondaryLabel(palette));
}

QColor tint(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

bool isDark(const QPalette& palette) {
    // A window colour darker than mid lightness counts as the dark look.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

DocumentRowDelegate::DocumentRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor DocumentRowDelegate::markColor(MarkTone tone, const QPalette& palette) {
    // Orange has a separate shade for the dark and light looks. Secondary falls through to
    // secondaryLabel, the same colour the function ends with.
    switch (tone) {
    case MarkTone::Orange:
        return isDark(palette) ? srgb(1.0, 0.624, 0.039) : srgb(1.0, 0.584, 0.0);
    case MarkTone::Red:
        return AdaptiveColor::systemRed(palette);
    case MarkTone::Secondary:
        break;
    }
    return AdaptiveColor::secondaryLabel(palette);
}

QSize DocumentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the view's option; the height is fixed by the row's kind.
    const bool bookmark = rowOf(index).kind == DocumentsRow::Kind::Bookmark;
    return QSize(option.rect.width(), bookmark ? kBookmarkHeight : kDocumentHeight);
}

QRect DocumentRowDelegate::disclosureRect(const DocumentsRow& row, const QRect& rowRect) {
    // Only the Orders header and documents with bookmarks fold. Every other row gets a null
    // rectangle, which contains no point.
    const bool folds = row.kind == DocumentsRow::Kind::OrdersHeader || (row.isDocument() && row.hasBookmarks);
    if (!folds)
        return QRect();
    // A little wider than the pictogram, so that it is easy to hit.
    const int left = contentLeft(row, rowRect);
    // For a row at left 0, contentLeft is 18, so the hit area spans x 12 to 35 over the full row
    // height.
    return QRect(left - kSpacing, rowRect.top(), kSlot + 2 * kSpacing, rowRect.height());
}

QList<std::pair<StatusMark, QRect>> DocumentRowDelegate::markRects(const DocumentsRow& row,
                                                                   const QRect& rowRect) {
    // Marks run in a fixed order: AI, upload, offline.
    QList<StatusMark> marks;
    if (row.aiMark)
        marks << *row.aiMark;
    if (row.uploadMark)
        marks << *row.uploadMark;
    if (row.offlineMark != OfflineMark::None)
        marks << DocumentMarks::offlineStatusMark(row.offlineMark);
    QList<std::pair<StatusMark, QRect>> placed;
    // The marks are right-aligned at contentRight. In a row 300 wide, contentRight is 281, so two
    // marks start at 282 - 28 - 6 = 248. They span 248 to 261 and 268 to 281.
    int left = contentRight(rowRect) + 1 - int(marks.size()) * kMark -
               int(qMax<qsizetype>(0, marks.size() - 1)) * kSpacing;
    for (const StatusMark& mark : marks) {
        placed.append({mark, centred(left, kMark, rowRect)});
        left += kMark + kSpacing;
    }
    return placed;
}

void DocumentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const DocumentsRow row = rowOf(index);
    // The painter is restored at the end, so pen, font and hints set by the row painters do not
    // leak into other rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        QColor selection = tint(option.palette);
        selection.setAlphaF(0.22);
        QPainterPath path;
        path.addRoundedRect(QRectF(option.rect.adjusted(kInset, 1, -kInset, -1)), 6, 6);
        painter->fillPath(path, selection);
    }
    // The row the keys act on, while the list has the keyboard's focus.
    if (option.state & QStyle::State_HasFocus) {
        QPainterPath ring;
        // Inset one more pixel, so the 2-pixel pen stays inside the selection's shape.
        ring.addRoundedRect(QRectF(option.rect.adjusted(kInset, 1, -kInset, -1)).adjusted(1, 1, -1, -1), 6,
                            6);
        painter->setPen(QPen(AdaptiveColor::accentText(option.palette), 2));
        painter->drawPath(ring);
    }
    switch (row.kind) {
    case DocumentsRow::Kind::Document:
    case DocumentsRow::Kind::Order:
        paintDocument(*painter, option, row);
        break;
    case DocumentsRow::Kind::Bookmark:
        paintBookmark(*painter, option, row);
        break;
    case DocumentsRow::Kind::OrdersHeader:
        paintOrdersHeader(*painter, option, row);
        break;
    }
    painter->restore();
}

void DocumentRowDelegate::paintDocument(QPainter& painter, const QStyleOptionViewItem& option,
                                        const DocumentsRow& row) const {
    const QRect& rect = option.rect;
    const QPalette& palette = option.palette;
    int x = contentLeft(row, rect);
    // The slot is kept even without a chevron, so every document's icon and title line up.
    if (row.hasBookmarks)
        drawChevron(painter, row.expanded, QRect(x, rect.top(), kSlot, rect.height()), palette);
    x += kSlot + kSpacing;
    drawIcon(painter, QStringLiteral("doc.text"), centred(x, kIcon, rect), tint(palette));
    x += kIcon + kSpacing;

    const QList<std::pair<StatusMark, QRect>> marks = markRects(row, rect);
    // The title stops 8 pixels before the first mark, or runs to contentRight when there are none.
    const int titleRight = marks.isEmpty() ? contentRight(rect) : marks.first().second.left() - 8;
    const QFont font = textStyleFont(TextStyle::Body);
    painter.setFont(font);
    painter.setPen(AdaptiveColor::label(palette));
    const QRect titleRect(x, rect.top(), qMax(0, titleRight - x), rect.height());
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(row.document.title, Qt::ElideRight, titleRect.width()));

    for (const auto& [mark, frame] : marks) {
        // The spinner's phase comes from m_spinnerStep, which the column advances on a timer.
        if (mark.systemImage.isEmpty()) // the "Saving offline" indicator
            ActivitySpinner::paint(painter, frame.adjusted(1, 1, -1, -1), m_spinnerStep,
                                   AdaptiveColor::secondaryLabel(palette));
        else
            drawMark(painter, mark, frame, markColor(mark.tone, palette));
    }
}

void DocumentRowDelegate::paintBookmark(QPainter& painter, const QStyleOptionViewItem& option,
                                        const DocumentsRow& row) const {
    const QRect& rect = option.rect;
    const QPalette& palette = option.palette;
    int x = contentLeft(row, rect) + kBookmarkInset;
    // When row.document.isCourtOrder() holds, the bookmark moves by the same kOrderIndent that
    // contentLeft gives Order rows.
    if (row.document.isCourtOrder())
        x += kOrderIndent;
    drawIcon(painter, QStringLiteral("bookmark.fill"), centred(x, 11, rect),
             markColor(MarkTone::Orange, palette));
    x += 11 + kSpacing;

    const QFont pageFont = textStyleFont(TextStyle::Caption2);
    // Reads the first anchor, so a Bookmark row must carry a bookmark with at least one anchor.
    const QString page = DocumentTexts::pageLabel(row.bookmark->anchors.first().pageIndex);
    const int pageWidth = QFontMetrics(pageFont).horizontalAdvance(page);
    const int right = contentRight(rect);
    painter.setFont(pageFont);
    painter.setPen(AdaptiveColor::secondaryLabel(palette));
    painter.drawText(QRect(right - pageWidth, rect.top(), pageWidth + 1, rect.height()),
                     Qt::AlignVCenter | Qt::AlignRight, page);

    const QFont titleFont = textStyleFont(TextStyle::Callout);
    // The title fills the space between the icon and the page label, less one kSpacing gap, and is
    // elided to fit.
    const QRect titleRect(x, rect.top(), qMax(0, right - pageWidth - kSpacing - x), rect.height());
    painter.setFont(titleFont);
    painter.setPen(AdaptiveColor::label(palette));
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(titleFont).elidedText(DocumentTexts::bookmarkTitle(row.bookmark->text),
                                                        Qt::ElideRight, titleRect.width()));
}

void DocumentRowDelegate::paintOrdersHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                            const DocumentsRow& row) const {
    const QRect& rect = option.rect;
    const QPalette& palette = option.palette;
    int x = contentLeft(row, rect);
    drawChevron(painter, row.expanded, QRect(x, rect.top(), kSlot, rect.height()), palette);
    x += kSlot + kSpacing;
    drawIcon(painter, QStringLiteral("folder.badge.gearshape"), centred(x, kIcon, rect), tint(palette));
    x += kIcon + kSpacing;

    const QFont countFont = textStyleFont(TextStyle::Caption);
    const QString count = QString::number(row.orderCount);
    const QFontMetrics countMetrics(countFont);
    // The badge is 14 pixels wider and 4 taller than the count's text, and is right-aligned at
    // contentRight.
    const QSize badgeSize(countMetrics.horizontalAdvance(count) + 14, countMetrics.height() + 4);
    const QRect badge(contentRight(rect) + 1 - badgeSize.width(),
                      rect.center().y() - badgeSize.height() / 2 + 1, badgeSize.width(), badgeSize.height());
    QColor fill = AdaptiveColor::label(palette);
    fill.setAlphaF(0.08);
    QPainterPath capsule;
    // A corner radius of half the height makes both ends round.
    capsule.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
    painter.fillPath(capsule, fill);
    painter.setFont(countFont);
    painter.setPen(AdaptiveColor::secondaryLabel(palette));
    painter.drawText(badge, Qt::AlignCenter, count);

    const QFont font = textStyleFont(TextStyle::Body);
    painter.setFont(font);
    painter.setPen(AdaptiveColor::label(palette));
    // The fixed title stops 8 pixels before the badge.
    painter.drawText(QRect(x, rect.top(), qMax(0, badge.left() - 8 - x), rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Orders"));
}

bool DocumentRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only tooltip events are handled here; other help events go to the base class.
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    for (const auto& [mark, frame] : markRects(rowOf(index), option.rect)) {
        // Each mark's hit area is grown by 3 pixels each way. Marks without help text never show a
        // tooltip.
        if (frame.adjusted(-3, -3, 3, 3).contains(event->pos()) && !mark.helpText.isEmpty()) {
            // The backend's text is shown as it is, never read as markup.
            QToolTip::showText(event->globalPos(),
                               Qt::convertFromPlainText(mark.helpText, Qt::WhiteSpaceNormal), view, frame);
            return true;
        }
    }
    // Away from any mark, any tooltip is hidden and the event is still reported as handled, so the
    // base class shows nothing either.
    QToolTip::hideText();
    event->ignore();
    return true;
}
