#pragma once

#include <QString>

class Settings;

// A number kept in the settings, or `fallback` when the key is absent or its value is not a finite
// number (settings files may hold any text, "nan" and "inf" included).
double finiteSetting(const Settings& settings, const QString& key, double fallback);
