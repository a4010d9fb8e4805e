#pragma once

#include <optional>

class Settings;

// The brief's text size in points, kept in the settings under "briefFontSize" (default 26) and
// stepped by the size buttons within 14 to 48.
namespace BriefFontSize {

inline constexpr auto kKey = "briefFontSize";
inline constexpr double kDefault = 26;
inline constexpr double kSmallest = 14;
inline constexpr double kLargest = 48;

// The stored size; the default when none is stored or the value is not a finite number above 0
// (no text can be laid out at such a size).
double stored(const Settings& settings);
void store(Settings& settings, double size);

// The size a step of `delta` from `current` gives, held within 14 to 48; nothing when it equals
// `current`.
std::optional<double> stepped(double current, double delta);

bool canShrink(double current);
bool canGrow(double current);

} // namespace BriefFontSize
