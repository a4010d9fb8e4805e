/*
 * Sorts transport failures into "no server answered" and everything else, and supplies the fixed
 * English texts shown for the first kind.
 */
#include "ServerReach.h"

namespace ServerReach {

// A server that answered and then hung up was reached: that failure is said as it is.
bool isUnreachable(const TransportFailure& failure) {
    // Only a network failure can be unreachable; any other alternative of the failure variant
    // yields false.
    const auto* network = std::get_if<NetworkFailure>(&failure);
    return network && isUnreachable(network->code);
}

bool isUnreachable(QNetworkReply::NetworkError error) {
    // Refusals, unknown hosts, timeouts and lost networks, direct or through a proxy, count; every
    // other error, such as a closed connection or an HTTP status, falls to default and reads as
    // reached.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

QString title() {
    return QStringLiteral("Can't reach the server");
}

QString advice() {
    return QStringLiteral("Check your connection, then try again.");
}

// Gives "Can't reach the server. Check your connection, then try again."
QString message() {
    return title() + QStringLiteral(". ") + advice();
}

QString retryLabel() {
    return QStringLiteral("Try again");
}

} // namespace ServerReach
