#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

// The time an HTTP "Date" header gives ("Sun, 06 Nov 1994 08:49:37 GMT", or the same with a
// numeric zone), in UTC; nothing for any other text.
std::optional<QDateTime> parseHttpDate(const QByteArray& text);
