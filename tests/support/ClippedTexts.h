#pragma once

#include "widgets/ElidingLabel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

// The texts of buttons and labels under `root` that are cut where they are drawn: narrower than the
// width their text needs (or, wrapped, lower than their lines), or cut off by an ancestor before
// any scrolling area. Labels that cut their own text with "…" are allowed to, as long as they keep
// at least `elidedMinimum` pixels (a few characters and the ellipsis, or their whole text). Each
// entry names the widget and its sizes.
namespace clippedtexts {

inline QString describe(const QWidget* widget, const QString& text, int needed, int has) {
    return QStringLiteral("%1 \"%2\" (%3): needs %4 px, has %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text,
             widget->objectName().isEmpty() ? QStringLiteral("-") : widget->objectName())
        .arg(needed)
        .arg(has);
}

// The width of `widget` left visible by its ancestors up to the window or a scrolling area (only
// across: what lies below the fold is reached by scrolling).
inline int visibleWidth(const QWidget* widget) {
    int left = 0;
    int right = widget->width();
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        const QWidget* above = parent->parentWidget();
        if (qobject_cast<const QAbstractScrollArea*>(parent) ||
            (above && qobject_cast<const QAbstractScrollArea*>(above)))
            break;
        left = std::max(left + child->x(), 0);
        right = std::min(right + child->x(), parent->width());
    }
    return std::max(0, right - left);
}

inline QStringList find(const QWidget& root, int elidedMinimum = 48) {
    QStringList clipped;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || widget->width() <= 0)
            continue;
        const auto* eliding = qobject_cast<const ElidingLabel*>(widget);
        QString text;
        int needed = 0;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<const QToolButton*>(widget);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            text = button->text();
            needed = button->sizeHint().width();
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            text = label->text();
            if (eliding) {
                text = eliding->fullText();
                needed = std::min(elidedMinimum, label->sizeHint().width());
            } else if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    clipped.append(
                        describe(label, text, label->heightForWidth(label->width()), label->height()) +
                        QStringLiteral(" (height)"));
                continue;
            } else {
                needed = label->sizeHint().width();
            }
        } else {
            continue;
        }
        const int has = std::min(widget->width(), visibleWidth(widget));
        if (has + 1 < needed)
            clipped.append(describe(widget, text, needed, has));
    }
    return clipped;
}

} // namespace clippedtexts
