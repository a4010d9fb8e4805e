#include "ImportFolder.h"

#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace ImportFolder {

namespace {
constexpr auto kKey = "importFolder";
} // namespace

QString start(const Settings* settings) {
    const QString stored = settings ? settings->value(QLatin1String(kKey)).toString() : QString();
    if (!stored.isEmpty() && QFileInfo(stored).isAbsolute() && QFileInfo(stored).isDir())
        return stored;
    return QDir::homePath();
}

void remember(Settings* settings, const QString& chosenFile) {
    if (!settings || chosenFile.isEmpty())
        return;
    const QFileInfo file(chosenFile);
    if (file.isAbsolute())
        settings->setValue(QLatin1String(kKey), file.absolutePath());
}

} // namespace ImportFolder
