#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// What a change does: create or replace the entity whole, or remove it. Written "upsert" and
// "delete"; the second case carries a trailing underscore because `delete` is a C++ keyword.
enum class ChangeOp { upsert, delete_ };

QString rawValue(ChangeOp op);
// The case whose text equals `text` exactly (case-sensitive); nothing for any other text.
std::optional<ChangeOp> parseChangeOp(QStringView text);
size_t qHash(ChangeOp op, size_t seed = 0) noexcept;
