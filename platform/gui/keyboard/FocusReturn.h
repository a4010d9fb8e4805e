#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Where the keyboard goes when a sheet, panel or dialog of a window closes: back to the widget that
// had the focus before it opened, when that one is still shown and enabled, else to the window's
// resting place (the open page, say); and the window it belongs to becomes the active one again, so
// that the window's shortcuts act at once. Left to itself, a closed dialog's window stays the focus
// window (or, where no window manager hands the focus back, none is), so that keys go nowhere until
// a click; and a panel that hides with the focus in it passes the focus to whatever follows it in
// the Tab chain.
//
// One per window, for as long as it lives. It follows the application's show and hide events:
// - every dialog whose parent lies in the window, or in a dialog of it (an alert opened from a
//   sheet goes back to that sheet);
// - every widget inside the window marked with watchPanel().
// GUI thread only.
class FocusReturn : public QObject {
    Q_OBJECT

public:
    using RestingPlace = std::function<QWidget*()>;

    // `window`: the window's top-level widget or any widget in it; the rule lives as long as it does.
    // `restingPlace`: where the focus goes when the widget it came from is gone (may return null).
    FocusReturn(QWidget* window, RestingPlace restingPlace);
    ~FocusReturn() override;

    // A panel that shows inside its window (not as a window of its own) and may take the focus: when
    // it hides with the focus in it, the focus goes back as from a sheet.
    static void watchPanel(QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { None, Sheet, Panel };
    Kind kindOf(QWidget* widget) const;
    void opened(QWidget* widget, Kind kind);
    void closed(QWidget* widget, Kind kind);
    // The widget to give the focus back to in `owner`, outside `closing`; null when there is none.
    QWidget* returnTarget(QWidget* closing, QWidget* owner) const;
    void forget(QObject* widget);

    QPointer<QWidget> m_window;
    RestingPlace m_restingPlace;
    // Each open sheet or panel, and the widget that had the focus before it opened.
    QHash<QObject*, QPointer<QWidget>> m_before;
};
