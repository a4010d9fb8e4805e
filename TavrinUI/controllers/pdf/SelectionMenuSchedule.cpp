#include "SelectionMenuSchedule.h"

#include <QPointer>

SelectionMenuSchedule::SelectionMenuSchedule(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {}

void SelectionMenuSchedule::selectionChanged(bool show) {
    ++m_token;
    if (!show)
        return;
    present(m_token, firstDelay);
    present(m_token, secondDelay);
}

QCoro::Task<> SelectionMenuSchedule::present(qint64 token, std::chrono::milliseconds delay) {
    QPointer<SelectionMenuSchedule> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(delay);
    if (!self || self->m_token != token)
        co_return;
    Q_EMIT self->presentMenu();
}
