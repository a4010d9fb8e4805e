#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

// The system asking the program to end: SIGTERM (what a desktop logout or a shutdown sends), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal went away). Unhandled, each ends the process at
// once and nothing is saved; while this object lives, each is reported by requested() from the event
// loop instead, for the program to end as the user would end it. The handler itself only writes a
// byte to a socket, which is all a signal handler may safely do. One at a time; destroying it puts
// the handlers it replaced back.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    void requested(int signal);

private:
    void readSignals();

    std::array<int, 2> m_sockets{-1, -1}; // the handler writes to the first, the event loop reads the second
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};
