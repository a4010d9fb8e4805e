#include "ImportFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ImportFolder {

namespace {
constexpr auto kKey = "importFolder";
} // namespace

QString start(const QSettings* settings) {
    const QString stored = settings ? settings->value(QLatin1String(kKey)).toString() : QString();
    if (!stored.isEmpty() && QFileInfo(stored).isAbsolute() && QFileInfo(stored).isDir())
        return stored;
    return QDir::homePath();
}

void remember(QSettings* settings, const QString& chosenFile) {
    if (!settings || chosenFile.isEmpty())
        return;
    const QFileInfo file(chosenFile);
    if (file.isAbsolute())
        settings->setValue(QLatin1String(kKey), file.absolutePath());
}

} // namespace ImportFolder
