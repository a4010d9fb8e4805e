#include "DeleteAccountSummary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(number);
}
} // namespace

std::optional<DeleteAccountSummary> DeleteAccountSummary::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto documents = wholeNumber(object.value(QStringLiteral("documents")));
    const auto projects = wholeNumber(object.value(QStringLiteral("projects")));
    const auto cases = wholeNumber(object.value(QStringLiteral("cases")));
    const auto storedFiles = wholeNumber(object.value(QStringLiteral("storedFiles")));
    if (!documents || !projects || !cases || !storedFiles)
        return std::nullopt;
    return DeleteAccountSummary{*documents, *projects, *cases, *storedFiles};
}
