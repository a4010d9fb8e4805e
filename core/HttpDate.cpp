/*
 * Tries the GMT form first, then RFC 2822 with a numeric zone; both come back in UTC.
 */
#include "core/HttpDate.h"

#include <QLocale>

std::optional<QDateTime> parseHttpDate(const QByteArray& text) {
    const QString trimmed = QString::fromLatin1(text).trimmed();
    // The C locale reads English day and month names whatever the user's locale.
    QDateTime time = QLocale::c().toDateTime(trimmed, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (time.isValid()) {
        time.setTimeSpec(Qt::UTC);
        return time;
    }
    time = QDateTime::fromString(trimmed, Qt::RFC2822Date);
    if (time.isValid())
        return time.toUTC();
    return std::nullopt;
}
