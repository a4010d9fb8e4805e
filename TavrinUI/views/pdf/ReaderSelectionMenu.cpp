#include "ReaderSelectionMenu.h"

#include "icons/SystemIcons.h"

#include <QMenu>

namespace ReaderSelectionMenu {

QList<Item> items(bool linkHereActive) {
    QList<Item> list;
    if (linkHereActive)
        list.append({QStringLiteral("Link here"), QStringLiteral("link"), ReaderMenuAction::LinkHere, false});
    list.append(
        {QStringLiteral("Highlight"), QStringLiteral("highlighter"), ReaderMenuAction::Highlight, false});
    list.append({QStringLiteral("Comment"), QStringLiteral("bubble.left"), ReaderMenuAction::Comment, false});
    list.append({QStringLiteral("Excerpt"), QStringLiteral("text.quote"), ReaderMenuAction::Excerpt, false});
    list.append({QStringLiteral("Link"), QStringLiteral("link"), ReaderMenuAction::Link, false});
    list.append({QStringLiteral("Remove Highlight"), QStringLiteral("eraser"),
                 ReaderMenuAction::RemoveHighlight, true});
    list.append({QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), std::nullopt, false});
    return list;
}

QMenu* build(bool linkHereActive, const std::function<void(const Item&)>& onChoose, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const Item& item : items(linkHereActive)) {
        QIcon icon = item.destructive ? QIcon(SystemIcons::tinted(item.systemImage, 16, QColor(255, 59, 48),
                                                                  parent ? parent->devicePixelRatioF() : 1.0))
                                      : SystemIcons::icon(item.systemImage);
        QAction* action = menu->addAction(icon, item.title);
        QObject::connect(action, &QAction::triggered, menu, [onChoose, item] { onChoose(item); });
    }
    return menu;
}

} // namespace ReaderSelectionMenu
