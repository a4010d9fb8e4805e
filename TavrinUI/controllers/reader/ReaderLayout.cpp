/*
 * Clamps each side panel's width (the live drag value, else the stored one) into a range derived
 * from the pane width, then rounds it. The beside document is sized within what splitAvailable
 * leaves once the notes panel and its divider are taken out.
 */
#include "ReaderLayout.h"

#include <algorithm>
#include <cmath>

namespace ReaderLayout {

bool isCompact(double windowWidth) {
    return windowWidth < kCompactBelow;
}

double roundPoints(double value) {
    return std::round(value); // std::round takes halves away from zero
}

namespace {

double clamped(double value, double low, double high) {
    return roundPoints(std::min(high, std::max(value, low)));
}

} // namespace

double notesWidth(double paneWidth, double storedWidth, std::optional<double> liveWidth) {
    const double low = std::max(0.22 * paneWidth, 180.0);
    // For W = 300: low is 180, min(140, 198) is 140, so high = max(140, 220) = 220; the low + 40
    // floor keeps the range open on narrow panes.
    const double high = std::max(std::min(paneWidth - 160, 0.66 * paneWidth), low + 40);
    return clamped(liveWidth.value_or(storedWidth), low, high);
}

double splitAvailable(double paneWidth, std::optional<double> notesPanelWidth) {
    return notesPanelWidth ? paneWidth - (*notesPanelWidth + kDividerWidth) : paneWidth;
}

double splitWidth(double available, double storedFraction, std::optional<double> liveWidth) {
    const double low = std::max(0.25 * available, 200.0);
    const double high = std::max(std::min(available - 180, 0.66 * available), low + 40);
    return clamped(liveWidth.value_or(available * storedFraction), low, high);
}

} // namespace ReaderLayout
