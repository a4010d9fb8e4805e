#pragma once

#include <QString>

// Why an operation of the authentication service client failed. `description` is the sentence
// shown to the user as it stands (the service's own text when it gave one).
struct AuthError {
    enum class Kind {
        Network,      // no reply: the service could not be reached
        Refused,      // the service answered with a refusal and its reason
        BadReply,     // a reply that could not be read
        SessionEnded, // the stored session is no longer valid; the user was signed out
        NotSignedIn,  // the operation needs the signed-in user it was asked for
        Storage,      // the session could not be kept in or removed from the secret store
    };

    Kind kind = Kind::BadReply;
    QString description;

    bool operator==(const AuthError&) const = default;
};
