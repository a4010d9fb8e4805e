#pragma once

#include <QObject>
#include <functional>

class LocalUndoStack;
class QKeyEvent;
class QMenu;
class QWidget;

// Puts a text view's undo and redo (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y; the context menu's Undo and
// Redo) on a history of the caller's in place of Qt's own, which the view's document must have
// switched off. While the view has the focus the keys are its own, also where the window binds them
// to another undo. For a QTextEdit or a QPlainTextEdit; a child of the view.
class UndoKeys final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<bool()> canUndo;
        std::function<bool()> canRedo;
    };

    UndoKeys(QWidget* view, Actions actions);
    // For a view whose own undo() and redo() step through `history` (and place its caret): the keys
    // and the menu act while the history can.
    template <typename View> static UndoKeys* of(View* view, LocalUndoStack* history) {
        return new UndoKeys(
            view, history, [view] { view->undo(); }, [view] { view->redo(); });
    }

    // The view's own context menu, its Undo and Redo on the actions. The caller owns it.
    QMenu* contextMenu() const;

    static bool isUndo(const QKeyEvent* key);
    static bool isRedo(const QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UndoKeys(QWidget* view, LocalUndoStack* history, std::function<void()> undo, std::function<void()> redo);

    QWidget* m_view;
    Actions m_actions;
};
