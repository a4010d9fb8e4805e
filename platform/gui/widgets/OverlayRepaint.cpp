#include "OverlayRepaint.h"

#include <QWidget>

namespace OverlayRepaint {
namespace {

// Marks the region of the widget and of every shown child under it.
void markDown(QWidget& widget, const QRegion& region) {
    widget.update(region);
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisible())
            continue;
        const QRegion part = region.intersected(child->geometry());
        if (!part.isEmpty())
            markDown(*child, part.translated(-child->pos()));
    }
}

} // namespace

void repaint(QWidget& overlay, const QRegion& region) {
    overlay.update(region);
    QWidget* parent = overlay.parentWidget();
    if (!parent || overlay.isWindow())
        return;
    const QRegion inParent = region.translated(overlay.pos());
    parent->update(inParent);
    // The siblings below the overlay come before it; those above repaint with the region anyway.
    for (QObject* object : parent->children()) {
        if (object == &overlay)
            break;
        auto* sibling = qobject_cast<QWidget*>(object);
        if (!sibling || sibling->isWindow() || !sibling->isVisible())
            continue;
        const QRegion part = inParent.intersected(sibling->geometry());
        if (!part.isEmpty())
            markDown(*sibling, part.translated(-sibling->pos()));
    }
}

} // namespace OverlayRepaint
