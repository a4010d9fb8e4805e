/*
 * Returns this computer's writer number, kept in the settings as hex text; a missing, unparsable
 * or zero value is replaced by a new random one, which is stored.
 */
#include "TextWriterNumber.h"

#include "core/Settings.h"
#include "text/ParagraphId.h"

namespace TextWriterNumber {

quint64 of(Settings& settings) {
    const QString key = QLatin1String(kKey);
    bool ok = false;
    const quint64 stored = settings.value(key).toString().toULongLong(&ok, 16);
    if (ok && stored != 0)
        return stored;
    const quint64 made = ParagraphId::make().value;
    settings.setValue(key, QString::number(made, 16));
    return made;
}

} // namespace TextWriterNumber
