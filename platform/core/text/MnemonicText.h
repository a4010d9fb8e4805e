#pragma once

#include <QString>

// Texts on buttons, actions and menus: Qt reads a "&" there as the mark of a keyboard mnemonic, so
// a title, name or label from data is escaped before it is set, and our own painted buttons draw
// what a Qt button would.
namespace MnemonicText {

// Every "&" doubled: the text shows as it is and makes no Alt shortcut.
QString escaped(const QString& text);
// What a button shows for a text set on it: "&&" as "&", any other "&" left out.
QString shown(const QString& text);

} // namespace MnemonicText
