#pragma once

#include <QObject>
#include <QPointer>

class ReaderShell;
class ReaderShellState;

// Puts the research and statute screens into the window's full-window modes. Each visit builds a
// new screen over the account's backend context: research for the selected project (or the notice
// "Sign in to search case law" / "Select a project first"), statute search with the selected
// project as the save target (or "Sign in to search Acts"). A save refreshes the documents of the
// project it went into; the screen's back action turns only its own mode off.
//
// While a mode is on, the screen is built again only when what it was built from changes: the
// backend context appears or goes, or the selected project enters or leaves the library (the
// feature view then starts afresh, as on a new visit). Other library changes keep the screen and
// its search state. Installed once per window; it lives as the shell's child.
class ModeScreens : public QObject {
    Q_OBJECT

public:
    static ModeScreens* install(ReaderShell& shell);

private:
    explicit ModeScreens(ReaderShell& shell);
    // What the screen of the current mode was built from: backend present, project found.
    struct Basis {
        bool backend = false;
        bool project = false;
        bool operator==(const Basis&) const = default;
    };
    Basis basisNow() const;
    void review();

    QPointer<ReaderShell> m_shell;
    QPointer<ReaderShellState> m_state;
    Basis m_basis;
};
