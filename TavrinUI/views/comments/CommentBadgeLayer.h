#pragma once

#include "comments/CommentBadges.h"

#include <QColor>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>

class ReaderComments;

// The comment bubbles and cross-reference markers over the PDF view, drawn where the view last
// reported the tracked passages (its own coordinates: lay this layer exactly over it). Rebuilt
// from the positions and the workspace at every change. Only the badges take the mouse: a bubble's
// click opens its comment, a marker's click goes to the other end of its link and its context menu
// names the link, opens the other end beside the document or deletes the link.
class CommentBadgeLayer : public QWidget {
    Q_OBJECT

public:
    // The cross-reference colour, used for a marker without a label.
    static QColor crossRefColor() { return QColor::fromRgbF(0.19f, 0.69f, 0.78f); }
    static QColor bubbleColor() { return QColor(0x0A, 0x84, 0xFF); }

    CommentBadgeLayer(ReaderComments& comments, QWidget* parent = nullptr);

    // The colour of a marker with a label; until one is given, every marker is the cross-reference
    // colour.
    void setLabelColor(std::function<QColor(const QString& label)> color);
    void setPositions(const AnchorPositions& positions);
    void refresh();

    const QList<CommentBubble>& bubbles() const { return m_bubbles; }
    const QList<CrossRefMarker>& markers() const { return m_markers; }
    static QPointF centre(const CommentBubble& bubble);
    static QPointF centre(const CrossRefMarker& marker);
    QColor markerColor(const CrossRefMarker& marker) const;
    // The marker's menu, built for it; the caller owns it.
    QMenu* markerMenu(const CrossRefMarker& marker);
    // The heading of that menu: "Link <number>" and the link's name, or "(unnamed)".
    static QString markerMenuTitle(const CrossRefMarker& marker);
    static constexpr qsizetype kMenuTitleCharacters = 48;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const CrossRefMarker* markerAt(const QPointF& point) const;
    const CommentBubble* bubbleAt(const QPointF& point) const;

    ReaderComments& m_comments;
    std::function<QColor(const QString&)> m_labelColor;
    AnchorPositions m_positions;
    QList<CommentBubble> m_bubbles;
    QList<CrossRefMarker> m_markers;
};
