/*
 * Writes UUIDs as upper-case hyphenated text and reads only that 36-character form, in either
 * case.
 */
#include "sync/api/UuidText.h"

namespace UuidText {

QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // Hyphens only at 8, 13, 18 and 23, ASCII hex digits everywhere else.
        if (hyphenPlace ? c != u'-' : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace UuidText
