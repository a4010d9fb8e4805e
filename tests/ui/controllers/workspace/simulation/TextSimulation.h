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
// Each device edits as its editor would, by paragraph identity: it shows what its workspace holds
// (each paragraph with its identity), and an edit keeps a paragraph's identity while its text
// changes, gives Return's new paragraph and a paste's paragraphs new ones, and keeps the first of two
// paragraphs a Backspace joins. Undo and redo take back, and give again, the device's own last edit
// of the paragraphs it touched, over whatever the text holds by then. Some schedules run against a
// server that drops the members it does not know (a card's record of facts).
//
// Each typed paragraph (a card's line) starts with a tag of its own, "[device.n]". Every text a
// device writes is recorded as a version; a device that writes without a text it shows replaced the
// versions of that text it knew (its own, and those the server held before its last pull). When the
// schedule ends, the network heals and every device syncs in turn, and the run checks:
//  - nothing typed is lost: every version no one replaced knowing it is a paragraph of the text on
//    every device;
//  - no replaced version comes back: none stands as a paragraph, and none is there twice (unless a
//    card's facts were dropped by the server and a device's record of the server's text was lost);
//  - it settles: after two rounds of syncs (four where facts may be missing) every device shows the
//    same text, the server's, and a further round changes nothing on the server;
//  - two versions of one paragraph kept are said on every device that holds them;
//  - order: a paragraph inserted between two others stays between them where all three stand.
namespace textsim {

struct Action {
    enum class Kind {
        Type,
        Change,
        Delete,
        Rewrite,
        Sync,
        Offline,
        LoseReply,
        Restart,
        // Return at a paragraph's end or start: a new paragraph there, typed into by Type after.
        Return,
        // Backspace at a paragraph's start: it joins the one before.
        Backspace,
        // Several paragraphs pasted after one.
        Paste,
        // The device types while its push is in flight.
        TypeDuringPush,
        // The device deletes a paragraph another device is typing in.
        DeleteTyped,
        Undo,
        Redo,
    };
    Kind kind = Kind::Sync;
    int device = 0;
    int object = 0; // 0: the brief, 1: the card
    int a = 0;      // how much is typed, which paragraph, how the record is damaged, ...

    QString describe() const;
};

struct Schedule {
    unsigned long long seed = 0;
    int devices = 2;
    // The server drops members it does not know from what is pushed.
    bool dropsUnknownMembers = false;
    std::vector<Action> actions;
};

struct Outcome {
    std::optional<QString> failure;
    QStringList trace;
};

// Which schedules run against a server that drops unknown members (a card's facts): none (those
// schedules run against one that keeps them, the same actions), one in five, or every one.
enum class Dropping { Never, OneInFive, Always };

Schedule generate(unsigned long long seed, Dropping dropping, int maxActions = 60);
Outcome run(const Schedule& schedule, bool trace = false);
// A failing schedule's trace, shrunk within `shrinkRuns` runs, ready to print; nothing when the seed
// passes.
std::optional<QString> checkSeed(unsigned long long seed, Dropping dropping, int shrinkRuns = 200);

} // namespace textsim
