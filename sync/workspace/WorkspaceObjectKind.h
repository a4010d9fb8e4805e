#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// What a workspace object is. Written as its raw value ("highlight", ...); hashes as that text.
enum class WorkspaceObjectKind {
    highlight,
    underline,
    strikeout,
    excerpt,
    comment,
    ink,
    group,
    callout,
    brief,
    bookmark
};

QString rawValue(WorkspaceObjectKind kind);
// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
std::optional<WorkspaceObjectKind> parseWorkspaceObjectKind(QStringView text);
size_t qHash(WorkspaceObjectKind kind, size_t seed = 0) noexcept;
