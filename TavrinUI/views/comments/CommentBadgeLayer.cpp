/*
 * Draws round numbered badges for comment bubbles and cross-reference markers at the points last
 * given to setPositions. refresh asks ReaderComments for the badges above the widget's bottom
 * edge. It keeps them only when they differ, and masks the widget to a small square around each
 * badge so clicks elsewhere reach the widget below. Painting, hit tests, clicks, the context menu
 * and tooltips all read the same two stored lists through the same centre() functions, so a badge
 * is hit where it is drawn. Markers are painted after bubbles and tested first, so a marker over a
 * bubble wins.
 */
#include "CommentBadgeLayer.h"

#include "comments/ReaderComments.h"
#include "text/Graphemes.h"
#include "text/MnemonicText.h"
#include "text/PlainText.h"
#include "widgets/OverlayRepaint.h"
#include "workspace/WorkspaceController.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolTip>
#include <limits>

namespace {

// Half the badge diameter; drawing, hit testing and the mask squares are all measured from it.
constexpr double radius = CommentBadges::diameter / 2;

// Inclusive: a point exactly one radius from the centre still counts as a hit.
bool hits(const QPointF& centre, const QPointF& point) {
    return QLineF(centre, point).length() <= radius;
}

// Painted in order: shadow, fill, then a white ring inset by half a pixel so its 1-pixel pen falls
// inside the fill. A number of zero or below draws an empty badge.
void drawBadge(QPainter& painter, const QPointF& centre, const QColor& fill, qint64 number) {
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // A soft 1-pt shadow all round.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(circle, Qt::AlignCenter, number > 0 ? QString::number(number) : QString());
}

} // namespace

CommentBadgeLayer::CommentBadgeLayer(ReaderComments& comments, QWidget* parent)
    : QWidget(parent), m_comments(comments) {
    setAttribute(Qt::WA_NoSystemBackground);
    // No badge yet: the page below gets every click.
    setMask(QRegion(-1, -1, 1, 1));
    // Cards and cross-references decide which badges exist, so either change rebuilds them.
    connect(&m_comments.workspace(), &WorkspaceController::cardsChanged, this, &CommentBadgeLayer::refresh);
    connect(&m_comments.workspace(), &WorkspaceController::crossRefsChanged, this,
            &CommentBadgeLayer::refresh);
}

// Colours don't move any badge, so a repaint is enough and the mask is left as it is.
void CommentBadgeLayer::setLabelColor(std::function<QColor(const QString&)> color) {
    m_labelColor = std::move(color);
    update();
}

void CommentBadgeLayer::setPositions(const AnchorPositions& positions) {
    m_positions = positions;
    refresh();
}

void CommentBadgeLayer::refresh() {
    // Only the badges in view: a document with thousands of comments reports every passage.
    const double bottom = height() > 0 ? double(height()) : std::numeric_limits<double>::infinity();
    QList<CommentBubble> bubbles = m_comments.commentBubbles(m_positions, bottom);
    QList<CrossRefMarker> markers = m_comments.crossRefMarkers(m_positions, bottom);
    // Most edits change no badge in view: the page below them is not painted again.
    if (bubbles == m_bubbles && markers == m_markers)
        return;
    m_bubbles = std::move(bubbles);
    m_markers = std::move(markers);
    // Only the badges take the mouse; the page below gets everything else.
    QRegion mask;
    // Each square reaches one pixel past the radius on every side, to cover the shadow and
    // rounding. With a radius of 10, a square starts 11 pixels up and left of the centre and is 23
    // pixels wide.
    for (const CommentBubble& bubble : m_bubbles)
        mask += QRect((centre(bubble) - QPointF(radius + 1, radius + 1)).toPoint(),
                      QSize(int(2 * radius + 3), int(2 * radius + 3)));
    for (const CrossRefMarker& marker : m_markers)
        mask += QRect((centre(marker) - QPointF(radius + 1, radius + 1)).toPoint(),
                      QSize(int(2 * radius + 3), int(2 * radius + 3)));
    // Painted again where badges were and where they are now: the old spots lie outside the new mask.
    const QRegion before = this->mask();
    // An empty region would clear the mask and let the whole widget take the mouse, so "no badges"
    // is a 1-pixel region outside the widget.
    setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
    OverlayRepaint::repaint(*this, before + mask);
}

void CommentBadgeLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the height sets the bottom limit used by refresh, so a width change never changes which
    // badges are in view.
    if (event->size().height() != event->oldSize().height())
        refresh();
}

QPointF CommentBadgeLayer::centre(const CommentBubble& bubble) {
    return bubble.point + QPointF(CommentBadges::bubbleOffsetX, 0);
}

QPointF CommentBadgeLayer::centre(const CrossRefMarker& marker) {
    return marker.point + QPointF(CommentBadges::markerOffsetX, 0);
}

QColor CommentBadgeLayer::markerColor(const CrossRefMarker& marker) const {
    // Falls back to the cross-reference colour when the marker has no label or no colour function
    // was set.
    if (marker.label.isEmpty() || !m_labelColor)
        return crossRefColor();
    return m_labelColor(marker.label);
}

void CommentBadgeLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CommentBubble& bubble : m_bubbles) {
        const QPointF at = centre(bubble);
        drawBadge(painter, at, bubbleColor(), bubble.number);
        // The comment mark at the bottom-trailing corner.
        const QPointF mark = at + QPointF(radius - 2, radius - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(mark, 6, 6);
        painter.setBrush(bubbleColor());
        QPainterPath speech;
        speech.addRoundedRect(QRectF(mark.x() - 4, mark.y() - 3.5, 8, 6), 2, 2);
        speech.moveTo(mark.x() - 3, mark.y() + 2);
        speech.lineTo(mark.x() - 3.5, mark.y() + 4.5);
        speech.lineTo(mark.x() - 0.5, mark.y() + 2);
        painter.drawPath(speech);
    }
    // Markers lie above bubbles.
    for (const CrossRefMarker& marker : m_markers)
        drawBadge(painter, centre(marker), markerColor(marker), marker.number);
}

const CrossRefMarker* CommentBadgeLayer::markerAt(const QPointF& point) const {
    // Searched from the end, the reverse of painting order, so the badge drawn last (on top) is
    // found first.
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it)
        if (hits(centre(*it), point))
            return &*it;
    return nullptr;
}

const CommentBubble* CommentBadgeLayer::bubbleAt(const QPointF& point) const {
    for (auto it = m_bubbles.crbegin(); it != m_bubbles.crend(); ++it)
        if (hits(centre(*it), point))
            return &*it;
    return nullptr;
}

void CommentBadgeLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Markers are tested before bubbles, matching the order they are painted in.
    if (const CrossRefMarker* marker = markerAt(event->position())) {
        // A copy, since the call may rebuild m_markers through refresh and leave the pointer into
        // the old list behind.
        const CrossRefMarker chosen = *marker;
        m_comments.goToLinkedPassage(chosen.refId, chosen.anchorIndex);
    } else if (const CommentBubble* bubble = bubbleAt(event->position())) {
        m_comments.openComment(bubble->commentId);
    }
}

QString CommentBadgeLayer::markerMenuTitle(const CrossRefMarker& marker) {
    // A label is cut to kMenuTitleCharacters graphemes with an ellipsis, so a long name keeps the
    // heading short.
    if (marker.label.isEmpty())
        return tr("Link %1 (unnamed)").arg(marker.number);
    return tr("Link %1: \u201C%2\u201D")
        .arg(marker.number)
        .arg(Graphemes::cutWithEllipsis(marker.label, kMenuTitleCharacters));
}

QMenu* CommentBadgeLayer::markerMenu(const CrossRefMarker& marker) {
    auto* menu = new QMenu(this);
    // Which link the items act on: its number on the page and its name.
    menu->addSection(MnemonicText::escaped(markerMenuTitle(marker)));
    // The actions capture the marker by value and the comments through a QPointer. They still act
    // after the lists are rebuilt, and do nothing once ReaderComments is gone.
    QPointer<ReaderComments> comments(&m_comments);
    menu->addAction(marker.label.isEmpty() ? tr("Name This Link…") : tr("Edit Label…"), this,
                    [comments, marker] {
                        if (comments)
                            comments->nameLink(marker);
                    });
    // Opening side by side is offered only when ReaderComments is not compact.
    if (!m_comments.isCompact())
        menu->addAction(tr("Open Linked Side by Side"), this, [comments, marker] {
            if (comments)
                comments->openLinkedSideBySide(marker.refId, marker.anchorIndex);
        });
    menu->addSeparator();
    menu->addAction(tr("Delete Link"), this, [comments, id = marker.refId] {
        if (comments)
            comments->deleteCrossRef(id);
    });
    return menu;
}

void CommentBadgeLayer::contextMenuEvent(QContextMenuEvent* event) {
    // Only markers have a menu; right-clicking a bubble shows nothing.
    const CrossRefMarker* marker = markerAt(event->pos());
    if (!marker)
        return;
    QMenu* menu = markerMenu(*marker);
    // popup() returns at once, and the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CommentBadgeLayer::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const CrossRefMarker* marker = markerAt(help->pos()))
            QToolTip::showText(
                help->globalPos(),
                PlainText::toolTip(marker->label.isEmpty() ? tr("Go to the linked passage") : marker->label),
                this);
        else
            QToolTip::hideText();
        // Every tooltip event is taken here: a marker shows its label or a default text, and
        // anywhere else hides any tooltip shown.
        return true;
    }
    return QWidget::event(event);
}
