#include "AuthService.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<> AuthService::waitUntilRestored() {
    if (isRestored())
        co_return;
    co_await qCoro(this, &AuthService::restored);
}
