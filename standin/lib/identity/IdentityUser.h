#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace standin::identity {

// An account of the authentication service.
struct IdentityUser {
    QString id;
    std::optional<QString> email;       // lower case; password accounts only
    std::optional<QString> phoneNumber; // normalised; phone accounts only
    std::optional<QString> displayName;
    bool emailVerified = false;

    // {"uid", "email"?, "phoneNumber"?, "displayName"?, "emailVerified"}
    QJsonObject toJson() const;

    bool operator==(const IdentityUser&) const = default;
};

} // namespace standin::identity
