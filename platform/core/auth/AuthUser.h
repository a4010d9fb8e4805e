#pragma once

#include <QString>
#include <optional>

// What the authentication service knows of a user, as of the last reply that carried it.
struct AuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> displayName;
    bool emailVerified = false;

    bool operator==(const AuthUser&) const = default;
};
