#include "IdentityUser.h"

namespace standin::identity {

QJsonObject IdentityUser::toJson() const {
    QJsonObject json{{QStringLiteral("uid"), id}, {QStringLiteral("emailVerified"), emailVerified}};
    if (email)
        json.insert(QStringLiteral("email"), *email);
    if (phoneNumber)
        json.insert(QStringLiteral("phoneNumber"), *phoneNumber);
    if (displayName)
        json.insert(QStringLiteral("displayName"), *displayName);
    return json;
}

} // namespace standin::identity
