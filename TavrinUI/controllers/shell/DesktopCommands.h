#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// Every keyboard command of the window in one table: what it is called, its shortcuts (the
// platform's standard key where there is one) and the tooltip that names them. The screens build
// their actions from it, so a shortcut and the tooltip that shows it never drift apart.
//
//   Find          Ctrl+F          Research     Ctrl+Shift+R
//   Undo / Redo   Ctrl+Z / Ctrl+Shift+Z       Acts       Ctrl+Shift+A
//   Pen           Ctrl+Shift+P    Assistant    Ctrl+Shift+I
//   Highlighter   Ctrl+Shift+H    Brief        Ctrl+Shift+B
//   Bookmark      Ctrl+D          Notes        Ctrl+Shift+N
//   Zoom          Ctrl++ (Ctrl+=), Ctrl+-, Ctrl+0
//   Quit          Ctrl+Q          Bold (brief) Ctrl+B
//   Back to the library from research or Acts: Alt+Left
//   Find next / previous hit: Ctrl+G (F3) / Ctrl+Shift+G (Shift+F3); Page Down / Page Up
namespace DesktopCommands {

enum class Id {
    Find,
    Undo,
    Redo,
    Pen,
    Highlighter,
    Bookmark,
    Research,
    Acts,
    Assistant,
    Brief,
    Notes,
    ZoomIn,
    ZoomOut,
    ActualSize,
    Quit,
    Bold,
    Library,
    FindNext,
    FindPrevious,
    PageDown,
    PageUp,
};

struct Spec {
    Id id;
    QString name;             // the command's own name, as menus and tooltips give it
    QList<QKeySequence> keys; // the first one is the one shown
};

const QList<Spec>& all();
const Spec& spec(Id id);
QList<QKeySequence> keys(Id id);
// `text` followed by the first shortcut in the platform's words, e.g. "Brief (Ctrl+Shift+B)".
QString toolTip(const QString& text, Id id);
inline QString toolTip(Id id) {
    return toolTip(spec(id).name, id);
}

} // namespace DesktopCommands
