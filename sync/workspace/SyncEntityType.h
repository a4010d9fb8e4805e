#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Whether a change concerns a workspace object or a link. Written as its raw value.
enum class SyncEntityType { object, link };

QString rawValue(SyncEntityType type);
// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
std::optional<SyncEntityType> parseSyncEntityType(QStringView text);
size_t qHash(SyncEntityType type, size_t seed = 0) noexcept;
