#pragma once

#include <QString>

class QSettings;

// A number kept in the settings, or `fallback` when the key is absent or its value is not a finite
// number (settings files may hold any text, "nan" and "inf" included).
double finiteSetting(const QSettings& settings, const QString& key, double fallback);
