#pragma once

#include "AuthResult.h"
#include "AuthUser.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The client of the hosted authentication service: who is signed in, the sign-in operations,
// and the short-lived ID token that the backend accepts as a bearer token. Lives on the GUI thread;
// every callback and every continuation runs there. Operations on a user name it by uid and fail
// with AuthError::Kind::NotSignedIn when that user is no longer the signed-in one, so that a late
// reply never acts for another account.
class AuthService : public QObject {
    Q_OBJECT
public:
    using StateListener = std::function<void(const std::optional<AuthUser>&)>;
    using ListenerHandle = quint64;

    using QObject::QObject;

    // Whether the stored session has been read; until then currentUser() is nothing.
    virtual bool isRestored() const = 0;
    // Whether a sign-in outlasts the program: false once the secret store turned out to have no
    // keyring (the session then lives in this process only).
    virtual bool keepsSessionAfterExit() const { return true; }
    // Completes once the stored session has been read (at once when it has been).
    QCoro::Task<> waitUntilRestored();

    virtual std::optional<AuthUser> currentUser() const = 0;

    // Calls `listener` on the GUI thread, never from inside this call: once soon after
    // registration (after the stored session has been read) with the current user or none, and
    // again with the new user or none whenever a sign-in, sign-out or ended session changes who is
    // signed in. `context` (required) guards the calls: they stop when it is destroyed or the handle
    // is removed.
    virtual ListenerHandle addStateListener(QObject* context, StateListener listener) = 0;
    virtual void removeStateListener(ListenerHandle handle) = 0;

    // Each of these signs the user in on success (the listener hears of it) and returns that user.
    virtual QCoro::Task<AuthResult<AuthUser>> createUser(QString email, QString password) = 0;
    virtual QCoro::Task<AuthResult<AuthUser>> signIn(QString email, QString password) = 0;
    // `token`: a custom sign-in token issued by the system's backend.
    virtual QCoro::Task<AuthResult<AuthUser>> signInWithCustomToken(QString token) = 0;

    virtual QCoro::Task<AuthResult<AuthDone>> sendPasswordReset(QString email) = 0;

    // Drops the user and every token from memory before it first suspends, whatever happens after;
    // then ends the session at the service and clears the stored session. Fails (kind Storage)
    // only when the stored session could not be removed.
    virtual QCoro::Task<AuthResult<AuthDone>> signOut() = 0;

    // Fetches the user's record again (email address, verified flag, display name).
    virtual QCoro::Task<AuthResult<AuthUser>> reload(QString uid) = 0;
    virtual QCoro::Task<AuthResult<AuthDone>> sendEmailVerification(QString uid) = 0;
    virtual QCoro::Task<AuthResult<AuthUser>> updateDisplayName(QString uid, QString displayName) = 0;
    // The current ID token of that user; a cached one unless it is about to expire or a refresh is
    // forced. Never a token of another user, also when the user signs out while this waits.
    virtual QCoro::Task<AuthResult<QString>> idToken(QString uid, bool forceRefresh) = 0;

Q_SIGNALS:
    // Emitted once, when the stored session has been read.
    void restored();
};
