#include "UndoKeys.h"

#include "text/LocalUndoStack.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <memory>

UndoKeys::UndoKeys(QWidget* view, Actions actions)
    : QObject(view), m_view(view), m_actions(std::move(actions)) {
    view->installEventFilter(this);
    // The context menu is asked for on the viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
        area->viewport()->installEventFilter(this);
}

UndoKeys::UndoKeys(QWidget* view, LocalUndoStack* history, std::function<void()> undo,
                   std::function<void()> redo)
    : UndoKeys(view, {.undo = std::move(undo),
                      .redo = std::move(redo),
                      .canUndo = [history = QPointer(history)] { return history && history->canUndo(); },
                      .canRedo =
                          [history = QPointer(history)] {
                              return history && history->canRedo();
                          }}) {}

bool UndoKeys::isUndo(const QKeyEvent* key) {
    return key->matches(QKeySequence::Undo);
}

bool UndoKeys::isRedo(const QKeyEvent* key) {
    return key->matches(QKeySequence::Redo) ||
           (key->key() == Qt::Key_Y && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

QMenu* UndoKeys::contextMenu() const {
    QMenu* menu = nullptr;
    if (auto* rich = qobject_cast<QTextEdit*>(m_view))
        menu = rich->createStandardContextMenu();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_view))
        menu = plain->createStandardContextMenu();
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (!undo && action->objectName() != QLatin1String("edit-redo"))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        const auto& can = undo ? m_actions.canUndo : m_actions.canRedo;
        action->setEnabled(can && can());
        connect(action, &QAction::triggered, this, [this, undo] {
            if (const auto& act = undo ? m_actions.undo : m_actions.redo)
                act();
        });
    }
    return menu;
}

bool UndoKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = isUndo(key);
        if (watched != m_view || (!undo && !isRedo(key)))
            break;
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            if (const auto& act = undo ? m_actions.undo : m_actions.redo)
                act();
        }
        return true;
    }
    case QEvent::ContextMenu: {
        std::unique_ptr<QMenu> menu(contextMenu());
        if (!menu)
            break;
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
