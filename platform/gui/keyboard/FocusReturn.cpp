#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr char kPanelProperty[] = "tavrinFocusReturnPanel";

bool isDialogWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && widget->parentWidget() && (type == Qt::Dialog || type == Qt::Sheet);
}

// The window a dialog was opened over.
QWidget* ownerOf(const QWidget* dialog) {
    return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
}

bool isInside(const QWidget* widget, const QWidget* area) {
    return widget && (widget == area || area->isAncestorOf(widget));
}

} // namespace

FocusReturn::FocusReturn(QWidget* window, RestingPlace restingPlace)
    : QObject(window), m_window(window), m_restingPlace(std::move(restingPlace)) {
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn() {
    qApp->removeEventFilter(this);
}

void FocusReturn::watchPanel(QWidget* panel) {
    if (panel)
        panel->setProperty(kPanelProperty, true);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A window minimised or restored by the desktop shows and hides its widgets spontaneously.
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const Kind kind = kindOf(widget);
    if (kind == Kind::None)
        return false;
    if (type == QEvent::Show)
        opened(widget, kind);
    else
        closed(widget, kind);
    return false;
}

FocusReturn::Kind FocusReturn::kindOf(QWidget* widget) const {
    if (!m_window)
        return Kind::None;
    const QWidget* root = m_window->window();
    if (widget->property(kPanelProperty).toBool())
        return !widget->isWindow() && widget->window() == root ? Kind::Panel : Kind::None;
    if (!isDialogWindow(widget))
        return Kind::None;
    // Over the window, or over a dialog that is itself over it.
    for (const QWidget* owner = ownerOf(widget); owner; owner = ownerOf(owner)) {
        if (owner == root)
            return Kind::Sheet;
        if (!isDialogWindow(owner))
            return Kind::None;
    }
    return Kind::None;
}

void FocusReturn::opened(QWidget* widget, Kind kind) {
    QWidget* owner = kind == Kind::Sheet ? ownerOf(widget) : widget->window();
    QWidget* before = QApplication::focusWidget();
    if (!before || before->window() != owner)
        before = owner->focusWidget();
    if (isInside(before, widget))
        before = nullptr;
    if (!m_before.contains(widget))
        connect(widget, &QObject::destroyed, this, &FocusReturn::forget);
    m_before.insert(widget, before);
}

void FocusReturn::forget(QObject* widget) {
    m_before.remove(widget);
}

QWidget* FocusReturn::returnTarget(QWidget* closing, QWidget* owner) const {
    const auto usable = [&](QWidget* candidate) {
        return candidate && candidate->window() == owner && candidate->isVisible() &&
               candidate->isEnabled() && !isInside(candidate, closing);
    };
    QWidget* before = m_before.value(closing);
    // The focus that the sheet's own action moved on purpose while it was open stays where it went.
    if (QWidget* now = owner->focusWidget(); before && now != before && usable(now) && usable(before))
        return now;
    if (usable(before))
        return before;
    if (m_window && owner == m_window->window() && m_restingPlace)
        if (QWidget* resting = m_restingPlace(); usable(resting))
            return resting;
    return nullptr;
}

void FocusReturn::closed(QWidget* widget, Kind kind) {
    // Hidden with its window or its parent, not closed: the focus goes wherever theirs goes.
    if (!widget->isHidden() || !m_before.contains(widget))
        return;
    QWidget* owner = kind == Kind::Sheet ? ownerOf(widget) : widget->window();
    if (!owner || !owner->isVisible()) {
        m_before.remove(widget);
        return;
    }
    if (kind == Kind::Panel) {
        // Only when the focus was in the panel, or went nowhere (Escape put the keyboard away first).
        QWidget* focus = QApplication::focusWidget();
        const bool active = QApplication::activeWindow() == owner;
        const bool inPanel = isInside(focus, widget) || isInside(owner->focusWidget(), widget);
        if (inPanel || (active && !focus))
            if (QWidget* target = returnTarget(widget, owner))
                target->setFocus(Qt::OtherFocusReason);
        m_before.remove(widget);
        return;
    }
    // The dialog held the keyboard: its owner takes it back at once, as the desktop would after a
    // click. A dialog closed while another program is in front takes nothing from it.
    // (Qt has already let go of it as the active widget window by now, not yet as the focus window.)
    const bool wasActive =
        QApplication::activeWindow() == widget ||
        (widget->windowHandle() && QGuiApplication::focusWindow() == widget->windowHandle());
    if (QWidget* target = returnTarget(widget, owner); target && target != owner->focusWidget())
        target->setFocus(Qt::OtherFocusReason);
    m_before.remove(widget);
    if (wasActive)
        owner->activateWindow();
}
