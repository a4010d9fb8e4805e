#pragma once

// The zoom levels the keyboard steps through (Ctrl+Plus, Ctrl+Minus): a ladder of familiar
// percentages, finer near 100 %, so that a step is never more than about a quarter.
namespace ZoomSteps {

inline constexpr double kMinimum = 0.1;
inline constexpr double kMaximum = 8.0;
// How much one notch of Ctrl+wheel scales (a notch is 120 eighths of a degree).
inline constexpr double kWheelNotchFactor = 1.1;

// The next level above (direction > 0) or below `zoom`; a zoom between levels goes to the nearest
// level in that direction; held to [kMinimum, kMaximum].
double step(double zoom, int direction);

// The zoom as the status shows it, e.g. "125%".
int percent(double zoom);

} // namespace ZoomSteps
