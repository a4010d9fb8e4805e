#pragma once

#include <QObject>
#include <functional>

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

    // The view's own context menu, its Undo and Redo on the actions. The caller owns it.
    QMenu* contextMenu() const;

    static bool isUndo(const QKeyEvent* key);
    static bool isRedo(const QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_view;
    Actions m_actions;
};
