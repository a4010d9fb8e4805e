#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// UUIDs on the wire: canonical hyphenated text, written in upper case, read in either case.
namespace UuidText {

QString upper(const QUuid& id);
// Exactly 36 characters, 8-4-4-4-12 hex digits; no braces, no blanks.
std::optional<QUuid> parse(const QString& text);

} // namespace UuidText
