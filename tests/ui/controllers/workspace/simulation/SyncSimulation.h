#pragma once

#include "core/BackendContext.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace standin {
class StandinContext;
}

// A deterministic simulation of several devices editing a few shared objects of one workspace and
// syncing through the stand-in's sync store, with the real controller, store, engine, snapshot
// coding and wire coding. Time, every device clock, every save and every request and reply move
// only when the schedule says so.
//
// A schedule is a list of actions generated from a seed. Actions that do not apply when they run
// (an edit of an object the device does not hold, progress with nothing pending) do nothing, so
// any part of a schedule is itself a schedule: a failing one is shrunk by dropping actions.
//
// At the end the network heals, every device syncs until nothing moves, and the run checks:
//  - every device holds exactly the server's objects, links and tombstones;
//  - no edit was lost: for each entity the server ends at the latest of the edits that were made
//    durable (saved to the device's file, or received by the server), ordered by time in whole
//    seconds; of tied versions a deletion wins, else one of the tied upserts stands;
//  - a device that has heard from the server, and whose clock has not jumped, stamps edits within
//    the error its clock claims of the server's time (a jumped clock is right again after its next
//    reply, which the unit tests of the clock check).
namespace sim {

struct Action {
    enum class Kind { Add, Edit, Delete, Link, Unlink, Sync, Progress, Advance, Jump, Crash };
    Kind kind = Kind::Sync;
    int device = 0;
    int a = 0; // object index, pending item, milliseconds, ...
    int b = 0; // second object, fate (0-99), ...

    QString describe() const;
};

struct Setup {
    int devices = 3;
    int objects = 3;
    std::vector<qint64> skewMs; // each device's clock minus the server's, at the start
    qint64 jitterMs = 0;        // each reading of a device clock is off by up to this, either way
};

struct Schedule {
    unsigned long long seed = 0;
    Setup setup;
    std::vector<Action> actions;
};

struct Outcome {
    std::optional<QString> failure;
    QStringList trace; // filled when asked for
    int edits = 0;     // edits made durable
    int crashes = 0;
};

// The stand-in served over HTTP, reached through each device's own APISyncTransport (with short
// time-outs): requests really travel over loopback, and a device's sync may add one injected fault
// (a dropped connection, a server error, or a reply held back past the time-out after the server
// applied the request). Runs so are not repeatable to the millisecond: the event loop decides
// the order of replies.
struct Http {
    QUrl baseUrl;
    TokenProvider token;
    QString owner; // the user the token names
    standin::StandinContext* context = nullptr;
};

Schedule generate(unsigned long long seed, int maxActions = 140);
Outcome run(const Schedule& schedule, bool trace = false, const Http* http = nullptr);
// The smallest schedule found, by dropping actions, that still fails.
Schedule shrink(Schedule failing);
// A failing schedule's shrunk trace, ready to print; nothing when the seed passes.
std::optional<QString> checkSeed(unsigned long long seed);

} // namespace sim
