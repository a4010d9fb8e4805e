/*
 * Formats the version label from the values compiled into the build; any value that is not
 * non-empty text shows as "?".
 */
#include "sync/api/AppInfo.h"

#include "BuildInfo.h"

namespace AppInfo {

namespace {
QString textOrQuestionMark(const QVariant& value) {
    // Only a variant that holds a QString counts. For example, an integer build number 42 shows as
    // "?", as does an empty string.
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("?");
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}
} // namespace

QString versionString() {
    return versionString(QStringLiteral(TAVRIN_SHORT_VERSION), QStringLiteral(TAVRIN_BUILD_NUMBER));
}

QString versionString(const QVariant& shortVersion, const QVariant& buildNumber) {
    return QStringLiteral("v%1 (%2)").arg(textOrQuestionMark(shortVersion), textOrQuestionMark(buildNumber));
}

} // namespace AppInfo
