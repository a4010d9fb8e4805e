#pragma once

#include "core/TransportFailure.h"

#include <QDateTime>
#include <optional>

// How a workspace's syncs have gone: when the last one succeeded, and why the last one failed
// while it is the latest outcome.
struct WorkspaceSyncStatus {
    enum class Problem {
        Offline, // no reply: the network or the server cannot be reached
        Server,  // a reply the sync could not use: an error status, or a body that did not decode or
                 // was too large
    };

    std::optional<QDateTime> lastSuccess; // on the controller's clock
    std::optional<Problem> problem;       // none after a success

    static Problem problemOf(const TransportFailure& failure) {
        return std::holds_alternative<NetworkFailure>(failure) ? Problem::Offline : Problem::Server;
    }

    bool operator==(const WorkspaceSyncStatus&) const = default;
};
