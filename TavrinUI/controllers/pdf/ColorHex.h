#pragma once

#include <QColor>
#include <QString>

// Reads the hex colour texts that annotations and strokes carry. Never fails.
// After trimming white space and one leading "#", hex digits are read from the start (an optional
// "0x" first) up to the first other character. A text of exactly eight characters (counting all of
// them, not only the digits read) is RRGGBBAA, any other RRGGBB with alpha 255. A text with no
// leading hex digit is opaque white. Overlong digit runs saturate, as a 64-bit scanner does.
QColor colorFromHex(const QString& text);
