#include "Keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

namespace Keyboard {

namespace {

bool isTextInput(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    return false;
}

} // namespace

void dismiss() {
    if (QWidget* focused = QApplication::focusWidget(); focused && isTextInput(focused))
        focused->clearFocus();
}

void addDoneButton(QWidget* view) {
    auto* done = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    done->setContext(Qt::WidgetWithChildrenShortcut);
    done->setEnabled(false);
    QObject::connect(done, &QShortcut::activated, view, &dismiss);
    // Only while a text input inside the view is edited, so that Escape elsewhere keeps its meaning.
    QObject::connect(qApp, &QApplication::focusChanged, done,
                     [done, view = QPointer<QWidget>(view)](QWidget*, QWidget* now) {
                         done->setEnabled(view && now && (now == view || view->isAncestorOf(now)) &&
                                          isTextInput(now));
                     });
}

} // namespace Keyboard
