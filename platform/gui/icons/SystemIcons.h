#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

// The screens name their pictograms by the original platform's system image names
// ("doc.text.magnifyingglass", "lock.fill", ...). This one table maps each name to an icon of the
// Breeze theme, which the program ships with; install() makes Breeze the program's icon theme.
// A name missing from the table is a programming error: icon() warns and returns an empty icon, and
// the icon-table test fails on it.
namespace SystemIcons {

inline constexpr auto kThemeName = "breeze";
// Breeze's own variant for dark backgrounds: the same icons drawn light.
inline constexpr auto kDarkThemeName = "breeze-dark";

// Makes Breeze the icon theme of the program (also on the offscreen platform).
void install();

// Picks the Breeze variant that reads on the look's backgrounds. Icons already made follow at their
// next paint.
void followLook(bool dark);

// System image name → theme icon name.
const QHash<QString, QString>& table();

std::optional<QString> themeIconName(const QString& systemName);

QIcon icon(const QString& systemName);

// The icon drawn in one colour (the pictogram's shape filled with color), at size × size device-
// independent pixels for a screen of devicePixelRatio.
QPixmap tinted(const QString& systemName, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Reads and decodes the shape tinted() draws at that size into Qt's icon cache, so that a later
// tinted() of it reads no file.
void prepare(const QString& systemName, int size, qreal devicePixelRatio = 1.0);

// The same as an icon for buttons, sharp on ordinary and doubled screens.
QIcon tintedIcon(const QString& systemName, int size, const QColor& color);

} // namespace SystemIcons
