#pragma once

#include <QString>

class Settings;

// Where the import dialog starts: the folder of the last file imported ("importFolder"), while it
// still exists, else the user's home folder; never the program's working directory.
namespace ImportFolder {

QString start(const Settings* settings);
// Keeps the folder of a chosen file for the next import.
void remember(Settings* settings, const QString& chosenFile);

} // namespace ImportFolder
