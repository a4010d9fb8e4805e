#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A deterministic simulation of two or three devices typing into one brief and one card of one
// workspace, each with its own workspace files in a temporary folder and its own controller, all
// syncing through the stand-in's sync store (every request and reply coded as on the wire). Time
// moves only when the schedule says so; pushes go only when it says so.
//
// Each typed paragraph (a card's line) starts with a tag of its own, "[device.n]", so that its
// versions can be followed: every version a device writes is recorded with the versions of the same
// paragraph that device held when it wrote it (its earlier ones, and others' that it had seen),
// which it thereby replaced; a deletion replaces what the deleting device held. When the schedule
// ends, the network heals and every device syncs in turn, and the run checks:
//  - nothing typed is lost: every version that no one replaced having seen it is a paragraph of
//    the text on every device;
//  - no phantom text: no replaced version is a paragraph of its own, and none is there twice, unless
//    the record of versions was lost on a device (both sides are kept then); two versions of one
//    paragraph kept are said on every device that holds them;
//  - it settles: after two rounds of syncs (four where a record was lost) every device shows the
//    same text, the server's, and a further round changes nothing on the server.
namespace textsim {

struct Action {
    enum class Kind { Type, Change, Delete, Rewrite, Sync, Offline, LoseReply, Restart };
    Kind kind = Kind::Sync;
    int device = 0;
    int object = 0; // 0: the brief, 1: the card
    int a = 0;      // how much is typed, which paragraph, how the record of versions is damaged, ...

    QString describe() const;
};

struct Schedule {
    unsigned long long seed = 0;
    int devices = 2;
    std::vector<Action> actions;
};

struct Outcome {
    std::optional<QString> failure;
    QStringList trace;
};

Schedule generate(unsigned long long seed, int maxActions = 60);
Outcome run(const Schedule& schedule, bool trace = false);
// A failing schedule's shrunk trace, ready to print; nothing when the seed passes.
std::optional<QString> checkSeed(unsigned long long seed);

} // namespace textsim
