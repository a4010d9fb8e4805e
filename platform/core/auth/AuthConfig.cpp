#include "AuthConfig.h"

#include "core/RemoteUrlPolicy.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef TAVRIN_AUTH_ENDPOINT
#define TAVRIN_AUTH_ENDPOINT "http://127.0.0.1:8765/identity"
#endif

AuthConfig AuthConfig::load(const QString& resourcePath) {
    QFile file(resourcePath);
    if (file.open(QIODevice::ReadOnly)) {
        if (auto config = fromJson(file.readAll()))
            return *config;
    }
    return compiledDefault();
}

AuthConfig AuthConfig::compiledDefault() {
    AuthConfig config;
    config.endpoint = QUrl(QStringLiteral(TAVRIN_AUTH_ENDPOINT));
    return config;
}

std::optional<AuthConfig> AuthConfig::fromJson(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue endpoint = object.value(QStringLiteral("endpoint"));
    if (!endpoint.isString())
        return std::nullopt;
    AuthConfig config;
    config.endpoint = QUrl(endpoint.toString());
    if (!config.endpoint.isValid() || config.endpoint.isRelative())
        return std::nullopt;
    const QJsonValue service = object.value(QStringLiteral("keyringService"));
    if (service.isString() && !service.toString().isEmpty())
        config.keyringService = service.toString();
    return config;
}

bool AuthConfig::endpointIsSafe() const {
    return RemoteUrlPolicy::isAllowed(endpoint);
}
