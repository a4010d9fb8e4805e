#include "StandinContext.h"
#include "StandinRoutes.h"
#include "identity/AttemptLimits.h"
#include "identity/DemoAccount.h"
#include "identity/FirmKeys.h"
#include "identity/IdentityCrypto.h"
#include "identity/IdentityRouteFamilies.h"
#include "identity/IdentityStore.h"
#include "identity/Outbox.h"
#include "identity/PasswordHasher.h"
#include "identity/PhoneCodes.h"

#include <QDir>
#include <QSaveFile>
#include <httplib.h>

namespace standin {

namespace {
// 64 KiB, the largest body the token-free sign-in routes accept.
constexpr qint64 kSignInBodyBytes = 64 * 1024;
} // namespace

namespace identity {

void ensureIdentitySchema(StandinContext& context) {
    IdentityStore::ensureSchema(context.db());
    Outbox::ensureSchema(context.db());
    PhoneCodes::ensureSchema(context.db());
    AttemptLimits::ensureSchema(context.db());
    FirmKeys::ensureSchema(context.db());
}

std::optional<CallerRefusal> refuseCaller(StandinContext& context, const TokenClaims& claims) {
    IdentityStore store(context);
    // Checks run in order (deletion, session epoch, then verification), and the first that applies
    // decides.
    if (store.wasDeleted(claims.userId))
        return CallerRefusal{401, QStringLiteral("This account has been deleted.")};
    // A token from before the user's sessions were advanced is refused, for example epoch 2
    // against a stored 3.
    if (claims.sessionEpoch < store.sessionEpoch(claims.userId))
        return CallerRefusal{401, QStringLiteral("Your session has expired. Sign in again.")};
    // Only password sign-ins need a verified address; other providers pass here.
    if (claims.provider != QLatin1String(IdentityStore::kPasswordProvider))
        return std::nullopt;
    bool verified = claims.emailVerified;
    // The stored flag overrides the token's claim, so verifying after sign-in counts without a new
    // token; the claim is used only when no user is found.
    if (const auto user = store.userById(claims.userId))
        verified = user->emailVerified;
    if (verified)
        return std::nullopt;
    // Carries no status, unlike the two refusals above.
    return CallerRefusal{std::nullopt, QStringLiteral("Verify your email address to use your account.")};
}

} // namespace identity

void registerIdentityRoutes(httplib::Server& server, StandinContext& context) {
    // The tables have to exist before the callbacks installed below can query them.
    identity::ensureIdentitySchema(context);
    context.setCallerCheck(
        [&context](const TokenClaims& claims) { return identity::refuseCaller(context, claims); });
    context.setSessionEpochs(
        [&context](const QString& userId) { return identity::IdentityStore(context).sessionEpoch(userId); });
    // Sign-in routes need no token: their small bodies are all that a stranger may send.
    for (const char* pattern : {"/identity/.*", "/api/phone/.*", "/api/reader-auth/.*"})
        context.setGate("POST", pattern, RouteGate{kSignInBodyBytes, false, {}});
    identity::registerServiceRoutes(server, context);
    identity::registerPhoneSignInRoutes(server, context);
}

QString seedDemoAccount(StandinContext& context) {
    using namespace identity;
    ensureIdentitySchema(context);
    IdentityStore store(context);
    const QString email = QString::fromLatin1(DemoAccount::kEmail);
    const QString filePath = QDir(context.options().dataDir).filePath(QLatin1String(DemoAccount::kFileName));
    auto user = store.userByEmail(email);
    // When both the user and the file exist, the recorded password is kept and only the verified
    // flag is set.
    if (user && QFile::exists(filePath)) {
        store.setEmailVerified(user->id);
        return user->id;
    }
    // A fresh password whenever none is on record for the run script to show.
    const QString password = randomToken(12);
    if (!user)
        user = store.createPasswordUser(email, PasswordHasher::hash(password));
    // If creation gives nothing, the user is looked up by email once more.
    if (!user) // created meanwhile by another caller
        user = store.userByEmail(email);
    if (!user)
        return {};
    // Also resets the password of an existing user whose file was missing, so the file written
    // below matches the stored hash.
    store.setPasswordHash(user->id, PasswordHasher::hash(password));
    store.setDisplayName(user->id, QString::fromLatin1(DemoAccount::kDisplayName));
    store.setEmailVerified(user->id);
    QSaveFile file(filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // Only the owner may read or write the file, since it holds a plain password.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(
            QStringLiteral("Tavrin demo account\nemail: %1\npassword: %2\n").arg(email, password).toUtf8());
        // QSaveFile replaces the target only on commit, so a write that fails leaves no partial
        // file behind.
        file.commit();
    }
    // The id is returned even when the file could not be written.
    return user->id;
}

} // namespace standin
