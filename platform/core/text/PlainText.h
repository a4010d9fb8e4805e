#pragma once

#include <QString>

// Texts from data (titles, labels, names, server messages) where Qt would guess the format: a
// tooltip shows rich text whenever its text looks like markup, so a title or a label from another
// device could load images or files or restyle the tip.
namespace PlainText {

// A tooltip that shows text exactly as written: the text itself when Qt would show it as plain
// text anyway, else its escaped form. Empty stays empty (no tip).
QString toolTip(const QString& text);

} // namespace PlainText
