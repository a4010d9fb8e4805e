#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the signed-in window is given about the account; it changes only when the account object
// changes, never by the window itself.
struct ShellAccount {
    std::optional<QString> accountLabel;
    std::function<void()> onSignOut; // empty: no account row
    // After the backend deleted the account: forget what this machine keeps of it, then sign out
    // (empty: onSignOut alone).
    std::function<void()> onAccountDeleted;
    bool emailVerificationPending = false;
    // Starts sending the verification mail again and returns at once.
    std::function<void()> onResendVerification;
    // Reloads the user: true when the address is verified now.
    std::function<QCoro::Task<bool>()> onCheckVerification;
};
