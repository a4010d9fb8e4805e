#pragma once

#include <QtGlobal>

// What one run of the sync engine did.
struct SyncOutcome {
    qint64 pushed = 0; // outbox entries sent in the run's push
    qint64 pulled = 0; // changes received in all pulls of the run, applied or not

    bool operator==(const SyncOutcome&) const = default;
};
