#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// How the authentication service client reaches its service and where it keeps its session.
// Read from the program's resources (":/auth/auth-config.json") when that file is bundled,
// else from the compiled-in default, whose endpoint is TAVRIN_AUTH_ENDPOINT:
//   {"endpoint": "http://127.0.0.1:8765/identity", "keyringService": "Tavrin"}
struct AuthConfig {
    QUrl endpoint;
    QString keyringService = QStringLiteral("Tavrin");

    static constexpr auto kResourcePath = ":/auth/auth-config.json";

    // The bundled file when it exists and parses, else the compiled-in default.
    static AuthConfig load(const QString& resourcePath = QString::fromLatin1(kResourcePath));
    static AuthConfig compiledDefault();
    // Nothing when the text is not a JSON object with a text "endpoint"; "keyringService" is optional.
    static std::optional<AuthConfig> fromJson(const QByteArray& json);

    // Passwords and tokens travel only over https, or over http to this machine.
    bool endpointIsSafe() const;

    bool operator==(const AuthConfig&) const = default;
};
