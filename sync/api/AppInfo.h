#pragma once

#include <QString>
#include <QVariant>

// The version text shown to the user: "v" + short version + " (" + build number + ")".
namespace AppInfo {

// From the values compiled into this build.
QString versionString();
// A value that is missing or not text shows as "?".
QString versionString(const QVariant& shortVersion, const QVariant& buildNumber);

} // namespace AppInfo
