#pragma once

#include "core/Clock.h"

#include <QObject>
#include <chrono>
#include <memory>

// When the selection menu comes up: 0.12 s and again 0.45 s after each selection change, each
// showing going ahead only while no later change or chosen action has raised the token since.
class SelectionMenuSchedule : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstDelay{120};
    static constexpr std::chrono::milliseconds secondDelay{450};

    explicit SelectionMenuSchedule(std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);

    qint64 token() const { return m_token; }
    // The selection changed: pending showings are cancelled and, when `show`, two new ones scheduled.
    void selectionChanged(bool show);
    // An action was chosen (or the menu must not come back): pending showings are cancelled.
    void cancel() { ++m_token; }

Q_SIGNALS:
    // A scheduled showing is due and still current. The receiver checks that there is still a
    // selection to show the menu for.
    void presentMenu();

private:
    QCoro::Task<> present(qint64 token, std::chrono::milliseconds delay);

    std::shared_ptr<Clock> m_clock;
    qint64 m_token = 0;
};
