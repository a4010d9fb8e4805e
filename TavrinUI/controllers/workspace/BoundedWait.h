#pragma once

#include "core/Clock.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

// Starts `work` and returns when it has ended (true) or when `limit` has passed on the clock
// (false), whichever comes first; work that outlasts the limit runs on by itself.
QCoro::Task<bool> finishesWithin(std::function<QCoro::Task<>()> work, std::shared_ptr<Clock> clock,
                                 std::chrono::milliseconds limit);
