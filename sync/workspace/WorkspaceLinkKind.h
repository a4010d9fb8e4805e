#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The type of an edge between two workspace objects. `inkLink` is written "ink_link"; the others as
// their names. Hashes as its text.
enum class WorkspaceLinkKind { inkLink, reference, mindmap, reply };

QString rawValue(WorkspaceLinkKind kind);
// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
std::optional<WorkspaceLinkKind> parseWorkspaceLinkKind(QStringView text);
size_t qHash(WorkspaceLinkKind kind, size_t seed = 0) noexcept;
