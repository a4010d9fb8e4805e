#pragma once

#include <optional>

// The widths of the reading pane's row: the PDF area, the document beside it and the notes panel,
// each side panel behind an 11-point divider. Pure functions of the pane width W (points).
namespace ReaderLayout {

inline constexpr double kDividerWidth = 11;
// A pane narrower than this is compact: no side panels, the notes panel opens as a sheet.
inline constexpr double kCompactBelow = 700;
inline constexpr double kDefaultNotesWidth = 360;
inline constexpr double kDefaultSplitFraction = 0.5;

bool isCompact(double windowWidth);

// Rounds to the nearest whole point, halves away from zero.
double roundPoints(double value);

// The notes panel: the live drag width, else the stored one, between max(0.22 W, 180) and
// max(min(W - 160, 0.66 W), low + 40), rounded.
double notesWidth(double paneWidth, double storedWidth, std::optional<double> liveWidth = std::nullopt);

// The width left to the beside document and the PDF area: W, less the notes panel and its divider
// while the panel stands beside the page.
double splitAvailable(double paneWidth, std::optional<double> notesPanelWidth);

// The beside document: the live drag width, else the stored fraction of the available width W',
// between max(0.25 W', 200) and max(min(W' - 180, 0.66 W'), low + 40), rounded.
double splitWidth(double available, double storedFraction, std::optional<double> liveWidth = std::nullopt);

} // namespace ReaderLayout
