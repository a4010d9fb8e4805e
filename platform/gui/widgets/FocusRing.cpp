/*
 * Shows a ring widget over its target while the target holds keyboard focus gained without the
 * mouse, and follows the target through an event filter on it and on a scroll area's viewport. The
 * ring is a separate widget, raised above the target, that lets clicks pass through.
 */
#include "FocusRing.h"

#include "appearance/WindowAppearance.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget* target)
    : QWidget(target->parentWidget() ? target->parentWidget() : target), m_target(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // A scroll area takes its clicks in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
        area->viewport()->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (!m_target)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus from a click shows no ring; focus from the keyboard or from code does.
        if (watched == m_target && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
            place();
            show();
            raise();
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_target)
            hide();
        break;
    // A press on the target or its viewport hides the ring, even though the focus stays.
    case QEvent::MouseButtonPress:
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_target)
            place();
        break;
    case QEvent::Hide:
        if (watched == m_target)
            hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::place() {
    // Inside the target the ring takes the target's own rect; as a sibling it takes the target's
    // geometry in the shared parent's coordinates.
    setGeometry(parentWidget() == m_target ? m_target->rect() : m_target->geometry());
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The accent for thin marks: it stands out at 3:1 on the look's backgrounds and on white pages.
    painter.setPen(QPen(AdaptiveColor::accentText(palette()), kWidth));
    painter.setBrush(Qt::NoBrush);
    // Half the pen width in, so the 2-point stroke lies fully inside the widget.
    const qreal inset = kWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}
