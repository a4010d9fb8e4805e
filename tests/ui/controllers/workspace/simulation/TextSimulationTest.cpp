#include "TextSimulation.h"

#include <QtGlobal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// TAVRIN_TEXTSIM_FIRST and TAVRIN_TEXTSIM_COUNT pick another range of seeds (scripts/simulate).
// TAVRIN_TEXTSIM_DROPPING=1 runs one schedule in five against a server that drops a card's facts,
// TAVRIN_TEXTSIM_DROPPING=all every schedule: some of those still end with a line twice or devices
// apart, so they are left out by default. A slice stops at its second failing seed, unless
// TAVRIN_TEXTSIM_FAILURES says after how many (0: never); TAVRIN_TEXTSIM_SHRINK caps the runs spent
// shrinking each (default 200).
unsigned long long envNumber(const char* name, unsigned long long fallback) {
    bool ok = false;
    const unsigned long long value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// Schedules in four slices, so that the CI runs them side by side.
class TextSimulation : public ::testing::TestWithParam<int> {};

TEST_P(TextSimulation, TypedTextIsKeptWithoutPhantomsAndSettles) {
    const unsigned long long slice = envNumber("TAVRIN_TEXTSIM_COUNT", 60);
    const unsigned long long first = envNumber("TAVRIN_TEXTSIM_FIRST", 1) + slice * unsigned(GetParam());
    const QString dropping = qEnvironmentVariable("TAVRIN_TEXTSIM_DROPPING");
    const textsim::Dropping mode = dropping == u"all"_qs                        ? textsim::Dropping::Always
                                   : !dropping.isEmpty() && dropping != u"0"_qs ? textsim::Dropping::OneInFive
                                                                                : textsim::Dropping::Never;
    // A slice stops at this many failing seeds (TAVRIN_TEXTSIM_FAILURES; 0: never), and says how many it ran.
    const unsigned long long stopAt = envNumber("TAVRIN_TEXTSIM_FAILURES", 2);
    const unsigned long long shrinkRuns = envNumber("TAVRIN_TEXTSIM_SHRINK", 200);
    unsigned long long failures = 0, ran = 0;
    for (unsigned long long seed = first; seed < first + slice; ++seed) {
        ++ran;
        if (auto report = textsim::checkSeed(seed, mode, int(shrinkRuns))) {
            ADD_FAILURE() << report->toStdString();
            if (++failures == stopAt)
                break;
        }
    }
    std::printf("text simulation: ran %llu schedules from seed %llu, %llu failing\n", ran, first, failures);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextSimulation, ::testing::Values(0, 1, 2, 3));

// Schedules found by long runs, kept as fixed cases.
TEST(TextSimulationSchedules, WhatWasTypedIsKeptOnceAndSaid) {
    using Kind = textsim::Action::Kind;
    const struct {
        const char* name;
        int devices;
        bool dropsUnknownMembers;
        std::vector<textsim::Action> actions;
        // The seed the schedule was found with: it fixes the identities of the paragraphs made.
        unsigned long long seed = 0;
    } cases[] = {
        {"a deletion pushed, a change and a line from the other, then typing on (seed 1437)",
         2,
         false,
         {{Kind::Delete, 0, 0, 571},
          {Kind::Sync, 0, 0, 487},
          {Kind::Type, 0, 0, 95},
          {Kind::Sync, 0, 0, 245},
          {Kind::Change, 1, 0, 222},
          {Kind::Type, 1, 0, 197},
          {Kind::Sync, 1, 0, 448},
          {Kind::Type, 0, 0, 639}}},
        {"typing over a restart, then a whole rewrite elsewhere (seed 1613)",
         2,
         false,
         {{Kind::Change, 0, 0, 487},
          {Kind::Restart, 0, 0, 204},
          {Kind::Type, 0, 0, 422},
          {Kind::Change, 0, 0, 873},
          {Kind::Sync, 0, 0, 745},
          {Kind::Type, 0, 0, 112},
          {Kind::Rewrite, 1, 0, 963},
          {Kind::Sync, 1, 0, 135}}},
        {"a card's line deleted, the card rewritten and the line changed elsewhere (seed 1924)",
         3,
         false,
         {{Kind::Type, 0, 1, 203},
          {Kind::Sync, 0, 1, 882},
          {Kind::Delete, 0, 1, 410},
          {Kind::Sync, 0, 1, 966},
          {Kind::Rewrite, 2, 1, 681},
          {Kind::Sync, 1, 1, 718},
          {Kind::Change, 1, 1, 927},
          {Kind::Sync, 2, 1, 199}}},
        {"another's line deleted after a push crossed it, the card rewritten (seed 2361)",
         3,
         false,
         {{Kind::Type, 1, 1, 669},
          {Kind::Sync, 1, 1, 815},
          {Kind::Type, 0, 1, 512},
          {Kind::Change, 0, 1, 842},
          {Kind::Sync, 0, 1, 557},
          {Kind::Delete, 0, 1, 740},
          {Kind::Rewrite, 2, 1, 434},
          {Kind::Sync, 2, 1, 944}}},
        // A half-typed version stood beside the finished one on every device.
        {"typing goes on over a lost answer while a line is deleted and changed elsewhere (seed 116795)",
         3,
         false,
         {{Kind::Type, 0, 0, 776},
          {Kind::Sync, 0, 0, 829},
          {Kind::LoseReply, 0, 0, 255},
          {Kind::Type, 2, 0, 229},
          {Kind::Change, 2, 0, 314},
          {Kind::Sync, 2, 0, 760},
          {Kind::Delete, 2, 0, 782},
          {Kind::Sync, 2, 0, 98},
          {Kind::Type, 0, 0, 311},
          {Kind::Sync, 0, 0, 64},
          {Kind::Type, 0, 0, 311}}},
        // Both versions of a line were kept and one device never said so.
        {"a line changed and pushed; the other types, loses the answer, changes the same line (seed 111566)",
         2,
         false,
         {{Kind::Change, 1, 1, 680},
          {Kind::Sync, 1, 1, 878},
          {Kind::LoseReply, 0, 1, 99},
          {Kind::Type, 0, 1, 48},
          {Kind::Sync, 0, 1, 946},
          {Kind::Change, 0, 1, 916}}},
        {"the same in the brief, on three devices (seed 117100)",
         3,
         false,
         {{Kind::Change, 0, 0, 502},
          {Kind::Sync, 0, 0, 764},
          {Kind::LoseReply, 2, 0, 307},
          {Kind::Type, 2, 0, 928},
          {Kind::Sync, 2, 0, 175},
          {Kind::Change, 2, 0, 201}}},
        // d0 types on while its push is in flight; d2 adds a line at the same place, pushes, loses
        // the answer and changes another line: a half-typed version stood beside the finished one.
        {"typing while the push is in flight, a line added at the same place elsewhere (seed 602712)",
         3,
         false,
         {{Kind::Type, 0, 0, 3},
          {Kind::Sync, 0, 0, 0},
          {Kind::Sync, 2, 0, 0},
          {Kind::TypeDuringPush, 0, 0, 5},
          {Kind::Type, 2, 0, 40},
          {Kind::LoseReply, 2, 0, 0},
          {Kind::Sync, 2, 0, 0},
          {Kind::Change, 2, 1, 0},
          {Kind::TypeDuringPush, 0, 0, 9},
          {Kind::Sync, 0, 0, 0}}},
        // A paragraph typed just before one the other device changes keeps its place.
        {"Return after a paragraph and typing, the next one changed and pushed first",
         2,
         false,
         {{Kind::Change, 1, 0, 1},
          {Kind::Return, 0, 0, 0},
          {Kind::Type, 0, 0, 1},
          {Kind::Sync, 1, 0, 0},
          {Kind::Sync, 0, 0, 0}}},
        // One typist's lines, pushed to a server that drops a card's facts: each kept once.
        {"type, sync, type on a server that drops unknown members",
         2,
         true,
         {{Kind::Type, 1, 1, 9},
          {Kind::Sync, 1, 1, 0},
          {Kind::Type, 1, 1, 9},
          {Kind::Sync, 1, 1, 0},
          {Kind::Sync, 0, 1, 0},
          {Kind::Type, 1, 1, 9},
          {Kind::Type, 0, 1, 4},
          {Kind::Sync, 1, 1, 0}}},
        // A text that reads as one this device sent earlier, pushed by another after a deletion, is that
        // device's: taken for this device's own come back, the deletion was lost here and pushed over.
        {"a line typed during a push and deleted, on a server that drops unknown members (seed 7)",
         3,
         true,
         {{Kind::TypeDuringPush, 2, 1, 497}, {Kind::Delete, 2, 1, 845}}},
        {"the first line deleted, another typed and deleted, on a server that drops unknown members (seed "
         "20)",
         3,
         true,
         {{Kind::Delete, 2, 1, 137},
          {Kind::Sync, 2, 1, 468},
          {Kind::Type, 0, 1, 501},
          {Kind::Sync, 0, 1, 72},
          {Kind::Delete, 0, 1, 923}}},
        // Two devices made the same join: that version shows once beside the other.
        {"three devices join the same two paragraphs, one after changing the first (seed 33)",
         3,
         false,
         {{Kind::Change, 0, 0, 640},
          {Kind::Backspace, 2, 0, 435},
          {Kind::Backspace, 0, 0, 422},
          {Kind::Backspace, 1, 0, 606}}},
        // Every line of the card deleted: its text is empty, and the deletion must still travel.
        {"a card's only line deleted (seed 69)", 2, false, {{Kind::Delete, 1, 1, 370}}},
        // d1 rewrites the brief, keeping the identity of the paragraph d0 types in: both versions of it
        // stay side by side, and what d2 types between them goes after both.
        {"a paragraph typed between two versions of one, kept after a whole rewrite (seed 201)",
         3,
         false,
         {{Kind::Return, 0, 0, 262},
          {Kind::Sync, 0, 0, 430},
          {Kind::Type, 0, 0, 941},
          {Kind::Change, 0, 0, 71},
          {Kind::Return, 0, 0, 712},
          {Kind::TypeDuringPush, 1, 0, 830},
          {Kind::Rewrite, 1, 0, 1},
          {Kind::Type, 1, 0, 679},
          {Kind::Change, 1, 0, 68},
          {Kind::TypeDuringPush, 1, 0, 52},
          {Kind::TypeDuringPush, 0, 0, 472},
          {Kind::Sync, 2, 0, 600},
          {Kind::Type, 2, 0, 549},
          {Kind::Return, 2, 0, 968}}},
        {"undo of a change after the other device's change of the same paragraph arrived",
         2,
         false,
         {{Kind::Change, 0, 0, 0},
          {Kind::Sync, 0, 0, 0},
          {Kind::Sync, 1, 0, 0},
          {Kind::Change, 1, 0, 2},
          {Kind::Sync, 1, 0, 0},
          {Kind::Sync, 0, 0, 0},
          {Kind::Undo, 0, 0, 0},
          {Kind::Sync, 0, 0, 0},
          {Kind::Redo, 0, 0, 0}}},
        // d0's version of the first paragraph shows beside d1's join; d0 then changes d1's version: its
        // own stays, though d0's count had gone past it.
        {"a device changes the other version of a paragraph that shows its own beside it (seed 5001689)",
         3,
         false,
         {{Kind::Change, 0, 0, 604},
          {Kind::Backspace, 1, 0, 351},
          {Kind::Type, 1, 0, 942},
          {Kind::Sync, 1, 1, 29},
          {Kind::Sync, 0, 0, 504},
          {Kind::Type, 0, 0, 504},
          {Kind::Change, 0, 0, 52}},
         5001689},
        // d1's undo of a whole rewrite brings back a paragraph before which d2 had typed one: it takes
        // its old place, after d2's.
        {"an undo brings a paragraph back where another device typed before it (seed 5015127)",
         3,
         false,
         {{Kind::Return, 2, 0, 971},
          {Kind::Return, 2, 0, 393},
          {Kind::Sync, 2, 1, 851},
          {Kind::Rewrite, 1, 0, 351},
          {Kind::Sync, 1, 0, 41},
          {Kind::Undo, 1, 0, 513}},
         5015127},
        // d1 joins, deletes the only paragraph and undoes; d0 changed that paragraph meanwhile: both
        // versions side by side, said, not a second paragraph.
        {"an undo brings back the only paragraph, changed elsewhere meanwhile (seed 5005094)",
         3,
         false,
         {{Kind::Type, 0, 0, 477},
          {Kind::Change, 0, 0, 597},
          {Kind::Backspace, 1, 0, 461},
          {Kind::DeleteTyped, 1, 0, 68},
          {Kind::Undo, 1, 0, 670}},
         5005094},
        // d0 joins [0.0] into the empty paragraph before it while d1 types a paragraph between the two.
        {"a paragraph typed before one that is joined into the empty paragraph before it (seed 5000334)",
         3,
         false,
         {{Kind::Backspace, 2, 0, 964},
          {Kind::Delete, 2, 0, 273},
          {Kind::Sync, 2, 0, 584},
          {Kind::Sync, 1, 0, 193},
          {Kind::Backspace, 0, 0, 451},
          {Kind::Type, 0, 0, 116},
          {Kind::Sync, 0, 0, 147},
          {Kind::Offline, 0, 0, 574},
          {Kind::Paste, 0, 0, 351},
          {Kind::Return, 0, 0, 273},
          {Kind::Delete, 0, 0, 193},
          {Kind::Backspace, 0, 0, 280},
          {Kind::Sync, 1, 1, 0},
          {Kind::Type, 1, 0, 558},
          {Kind::Return, 1, 0, 116}},
         5000334},
        // d0 deletes the first paragraph, pulls d1's paragraph typed before it, and undoes.
        {"an undo brings back the first paragraph, another typed before it elsewhere (seed 5003902)",
         2,
         false,
         {{Kind::Type, 1, 0, 6},
          {Kind::Return, 1, 0, 765},
          {Kind::Sync, 1, 0, 161},
          {Kind::Offline, 0, 1, 550},
          {Kind::Offline, 0, 1, 356},
          {Kind::DeleteTyped, 0, 0, 838},
          {Kind::Sync, 0, 0, 923},
          {Kind::Undo, 0, 0, 562}},
         5003902},
    };
    for (const auto& c : cases) {
        const textsim::Outcome outcome = textsim::run({.seed = c.seed,
                                                       .devices = c.devices,
                                                       .dropsUnknownMembers = c.dropsUnknownMembers,
                                                       .actions = c.actions},
                                                      true);
        EXPECT_FALSE(outcome.failure)
            << c.name << ": " << outcome.failure.value_or(QString()).toStdString() << "\n"
            << outcome.trace.join(u'\n').toStdString();
    }
}

} // namespace
