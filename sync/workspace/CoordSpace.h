#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Where a workspace object lives: placed by its anchors on PDF pages, or a card of the notes canvas.
// Written as its raw value; hashes as that text.
enum class CoordSpace { document, canvas };

QString rawValue(CoordSpace space);
// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
std::optional<CoordSpace> parseCoordSpace(QStringView text);
size_t qHash(CoordSpace space, size_t seed = 0) noexcept;
