#pragma once

#include "core/TransportFailure.h"

#include <QString>

// Failures where no server answered at all (refused, no such host, timed out, no network) read the
// same on every screen: what happened and what to do, with a "Try again" beside it.
namespace ServerReach {

bool isUnreachable(const TransportFailure& failure);
bool isUnreachable(QNetworkReply::NetworkError error);

// "Can't reach the server"
QString title();
// "Check your connection, then try again."
QString advice();
// Both in one sentence pair, for places with one line of text.
QString message();
// "Try again"
QString retryLabel();

} // namespace ServerReach
