#pragma once

#include "shell/ShellAccount.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

class AppearanceSetting;
class AuthController;
class Clock;
class Settings;
class ReaderModel;
class ReaderShell;
class ReaderShellState;

// The signed-in window: the main window shell over the library model, given the account label and
// actions read from the account object. When those fields change the shell gets new constants and
// keeps its own state (selection, modes, sheets).
class SignedInRoot : public QWidget {
    Q_OBJECT

public:
    // appearance: the setting the root view applies (not owned); settings: where the shell keeps its
    // own stored values (null: the program's settings); clock: what the shell's refresh loop sleeps
    // on (null: the system clock).
    SignedInRoot(ReaderModel* model, AuthController* auth, AppearanceSetting* appearance,
                 std::shared_ptr<Settings> settings = nullptr, std::shared_ptr<Clock> clock = nullptr,
                 QWidget* parent = nullptr);

    // Display name if present, else email address, else phone number, else "Signed in". Only
    // presence counts: an empty display name gives an empty label.
    static QString accountLabel(const AuthController& auth);
    // Signing out first pushes the workspaces' unpushed changes (given the model), waiting at most
    // kSignOutPushLimit; what is left stays in the workspace files for the next sign-in.
    static ShellAccount shellAccount(AuthController* auth, ReaderModel* model = nullptr);
    static constexpr std::chrono::seconds kSignOutPushLimit{3};

    ReaderShellState* state() const { return m_state; }
    ReaderShell* shell() const { return m_shell; }

private:
    QPointer<AuthController> m_auth;
    QPointer<ReaderModel> m_model;
    ReaderShellState* m_state;
    ReaderShell* m_shell;
};
