#pragma once

#include <QColor>
#include <QString>
#include <optional>

// How two linked passages relate, read from the link's free-text label. Never stored: every
// marker, card label and connector curve classifies the label again when it draws, so a
// relabelled link recolours everywhere at the next redraw.
enum class LinkRelation { Supports, Contradicts, Distinguishes, Explains, None };

namespace LinkRelations {

// Teal of cross-reference highlights and markers ("#30B0C7").
inline constexpr QRgb crossRefColor = 0xFF30B0C7;
inline constexpr const char* crossRefColorHex = "#30B0C7";

LinkRelation classify(const std::optional<QString>& label);
QColor color(LinkRelation relation);
QColor color(const std::optional<QString>& label);

} // namespace LinkRelations
