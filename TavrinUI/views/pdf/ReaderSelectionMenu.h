#pragma once

#include "pdf/ReaderMenuAction.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

// The reader's own menu for a text selection, offered in place of the platform's text menu.
namespace ReaderSelectionMenu {

struct Item {
    QString title;
    QString systemImage;
    std::optional<ReaderMenuAction> action; // absent: Copy
    bool destructive = false;
    bool operator==(const Item&) const = default;
};

// "Link here" (only while link-here mode is on), "Highlight", "Comment", "Excerpt", "Link",
// "Remove Highlight" (destructive), "Copy".
QList<Item> items(bool linkHereActive);

// A menu holding the items; choosing one calls onChoose with the item.
QMenu* build(bool linkHereActive, const std::function<void(const Item&)>& onChoose, QWidget* parent);

} // namespace ReaderSelectionMenu
