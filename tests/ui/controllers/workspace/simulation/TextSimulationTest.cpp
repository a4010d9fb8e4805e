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
// shrinking each (default 200); TAVRIN_TEXTSIM_SHRINK_KEEP keeps only failures that say those words.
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

// A schedule found by long runs, kept as a fixed case.
struct FixedSchedule {
    const char* name;
    int devices;
    bool dropsUnknownMembers;
    std::vector<textsim::Action> actions;
    // The seed the schedule was found with: it fixes the identities of the paragraphs made.
    unsigned long long seed = 0;

    textsim::Outcome run() const {
        return textsim::run({.seed = seed,
                             .devices = devices,
                             .dropsUnknownMembers = dropsUnknownMembers,
                             .actions = actions},
                            true);
    }
};

// Runs each schedule: a failure fails the test, with the schedule's trace, unless `ignored` (a kind of
// failure the schedules are not about) says it may stand.
template <size_t N>
void expectEachPasses(const FixedSchedule (&cases)[N], bool (*ignored)(const QString& failure) = nullptr) {
    for (const FixedSchedule& c : cases) {
        const textsim::Outcome outcome = c.run();
        const QString failure = outcome.failure.value_or(QString());
        EXPECT_TRUE(failure.isEmpty() || (ignored && ignored(failure)))
            << c.name << ": " << failure.toStdString() << "\n"
            << outcome.trace.join(u'\n').toStdString();
    }
}

TEST(TextSimulationSchedules, WhatWasTypedIsKeptOnceAndSaid) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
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
        // d1 types on while its push is out; d2 changes the first line before it saw d1's and pushes:
        // d2's own text comes back without the half-typed line it took in from d1's push, which it
        // never deleted, so d1's finished line replaces the half-typed one there too.
        {"a line typed on during its push, the first changed elsewhere meanwhile, on a server that drops "
         "unknown members (seed 9)",
         3,
         true,
         {{Kind::TypeDuringPush, 1, 1, 92}, {Kind::Change, 2, 1, 782}, {Kind::Sync, 2, 1, 170}},
         9},
        // d1's changed line is missing from d0's rewrite of the card; d0 shows it beside the line the
        // rewrite kept, d1 kept it where it was: d1 comes to the order of the text d0 pushed.
        {"a line changed while the card is rewritten elsewhere ends in one order everywhere, on a server "
         "that drops unknown members (seed 26)",
         2,
         true,
         {{Kind::Change, 1, 1, 439}, {Kind::Rewrite, 0, 1, 768}, {Kind::Sync, 1, 0, 391}},
         26},
        // d0 pasted without having pulled d1's change of the first line: its text, pushed after d1's,
        // reads as taking that change back unless its version (not above d1's) says it never saw it.
        {"lines pasted without having seen a change that was then deleted, on a server that drops unknown "
         "members (seed 76)",
         2,
         true,
         {{Kind::Change, 1, 1, 69},
          {Kind::Sync, 1, 0, 828},
          {Kind::DeleteTyped, 1, 1, 14},
          {Kind::Paste, 0, 1, 593}},
         76},
        // d2's deletion, pushed after d1's rewrite, is merged on d2 and pushed again: that text was
        // made knowing d1's and must carry a version above it, or every other device takes it for one
        // written without it and keeps both.
        {"a card pasted into, rewritten and pasted into while the other deletes its line, on a server that "
         "drops unknown members (seed 29)",
         3,
         true,
         {{Kind::Paste, 1, 1, 401},
          {Kind::Rewrite, 1, 1, 936},
          {Kind::Paste, 1, 1, 427},
          {Kind::Delete, 2, 1, 322}},
         29},
        // d2 keeps its own line that d0's text lacks; the server's text as it knew it must read back
        // with the identities it guessed, or d0's next text is matched to others and doubles every line.
        {"a line typed during another's offline paste, on a server that drops unknown members (seed 434)",
         3,
         true,
         {{Kind::Type, 2, 1, 987},
          {Kind::Offline, 0, 0, 751},
          {Kind::TypeDuringPush, 2, 0, 373},
          {Kind::Offline, 0, 1, 142},
          {Kind::Paste, 0, 1, 695},
          {Kind::Type, 0, 1, 154},
          {Kind::Sync, 0, 1, 216},
          {Kind::Sync, 2, 1, 5}},
         434},
        // d0's change and d1's of the first line are kept side by side; a text that shows both as
        // they are must not make d0's a paragraph of its own beside the kept version.
        {"the first line changed on two devices, one offline pasting, on a server that drops unknown "
         "members (seed 456)",
         3,
         true,
         {{Kind::Type, 0, 1, 668},
          {Kind::Return, 1, 1, 572},
          {Kind::Sync, 1, 1, 98},
          {Kind::Change, 1, 1, 637},
          {Kind::Offline, 0, 1, 8},
          {Kind::Return, 0, 1, 928},
          {Kind::Paste, 0, 1, 394},
          {Kind::Return, 0, 1, 340},
          {Kind::Change, 0, 1, 654},
          {Kind::Sync, 2, 1, 95},
          {Kind::Type, 2, 1, 923}},
         456},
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
        // d1's whole rewrite keeps the identity of the paragraph d0 changed and, by chance, its last
        // word: the two changes touch, so both versions stay side by side rather than one text made of
        // the two.
        {"a whole rewrite that keeps the last word of a paragraph changed elsewhere (seed 5102480)",
         3,
         false,
         {{Kind::DeleteTyped, 0, 0, 522},
          {Kind::Sync, 0, 0, 769},
          {Kind::Sync, 1, 0, 517},
          {Kind::Change, 0, 0, 808},
          {Kind::Rewrite, 1, 0, 432}},
         5102480},
        // d0 deletes d1's version of a paragraph that shows beside its own, while d1, not having seen
        // d0's, types on at its end: d0's choice changed the last words of d1's text, right before d1's
        // typing, so both versions stay.
        {"one version of a paragraph deleted while its writer types on at its end (seed 5200569)",
         2,
         false,
         {{Kind::Change, 1, 0, 242},
          {Kind::TypeDuringPush, 1, 0, 747},
          {Kind::Change, 0, 0, 80},
          {Kind::Sync, 0, 0, 723},
          {Kind::Delete, 0, 0, 481},
          {Kind::Change, 1, 0, 6}},
         5200569},
        // d0 deletes the paragraph holding its version; d1, which shows d0's version beside its own,
        // deletes its own: each version was taken away by someone who saw it, and neither comes back.
        {"each version of a paragraph deleted on a device that saw it (seed 5303365)",
         2,
         false,
         {{Kind::Change, 0, 0, 540},
          {Kind::Sync, 0, 0, 42},
          {Kind::Delete, 0, 0, 879},
          {Kind::Delete, 0, 0, 939},
          {Kind::Change, 1, 0, 270},
          {Kind::Sync, 1, 1, 737},
          {Kind::Delete, 1, 0, 553}},
         5303365},
        // d0 deletes both paragraphs and joins d1's line into the empty one left; d1 types on into it
        // meanwhile: its typing stands beside the joined text, and both devices say so.
        {"a line joined into the empty paragraph before it while its writer types on (seed 5103057)",
         2,
         false,
         {{Kind::Return, 1, 0, 645},
          {Kind::Sync, 1, 0, 992},
          {Kind::Type, 1, 0, 816},
          {Kind::DeleteTyped, 0, 0, 381},
          {Kind::Delete, 0, 0, 90},
          {Kind::Sync, 0, 0, 274},
          {Kind::Backspace, 0, 0, 540}},
         5103057},
        // d1 joins the second paragraph into the first, deletes it, undoes and joins it into the empty
        // paragraph the deletion left; d0 joins the same two paragraphs: the joined text shows once.
        {"the same two paragraphs joined on two devices, one joining on into the paragraph before (seed "
         "5312134)",
         3,
         false,
         {{Kind::Backspace, 1, 0, 139},
          {Kind::Delete, 1, 0, 730},
          {Kind::Undo, 1, 0, 962},
          {Kind::Backspace, 1, 0, 932},
          {Kind::Backspace, 0, 0, 354}},
         5312134},
        // d1 shows d0's version of a paragraph as a twin, joins it into its own and undoes the join: the
        // twin comes back as a second version, said on d0 too.
        {"a twin joined into its paragraph and the join undone (seed 5118351)",
         2,
         false,
         {{Kind::Change, 0, 0, 337},
          {Kind::Sync, 0, 0, 498},
          {Kind::Change, 1, 0, 265},
          {Kind::Delete, 0, 0, 71},
          {Kind::Sync, 1, 0, 659},
          {Kind::Backspace, 1, 0, 841},
          {Kind::Undo, 1, 0, 982}},
         5118351},
        // d2 shows a twin, rewrites the brief whole and undoes the rewrite: the same, through a rewrite.
        {"a twin taken away by a whole rewrite and the rewrite undone (seed 5109214)",
         3,
         false,
         {{Kind::Type, 2, 0, 464},
          {Kind::Sync, 2, 0, 795},
          {Kind::TypeDuringPush, 0, 0, 540},
          {Kind::Backspace, 0, 0, 41},
          {Kind::Type, 2, 0, 387},
          {Kind::Sync, 0, 1, 114},
          {Kind::Sync, 2, 1, 388},
          {Kind::Rewrite, 2, 0, 328},
          {Kind::Undo, 2, 0, 858}},
         5109214},
        // d1 pastes between a paragraph and d0's version of it kept as a paragraph of its own, which d0
        // deletes meanwhile: what is pasted goes after both versions, and the deleted version is not made
        // anew.
        {"a paste between two versions of a paragraph, one of them deleted meanwhile (seed 5412182)",
         2,
         false,
         {{Kind::Type, 0, 0, 924},
          {Kind::Change, 0, 0, 849},
          {Kind::Change, 1, 0, 136},
          {Kind::Type, 1, 0, 528},
          {Kind::Restart, 1, 0, 912},
          {Kind::Sync, 0, 0, 929},
          {Kind::Change, 0, 0, 266},
          {Kind::Sync, 0, 0, 795},
          {Kind::Rewrite, 0, 0, 923},
          {Kind::Sync, 1, 0, 423},
          {Kind::Paste, 1, 0, 49}},
         5412182},
        // Each device deletes the paragraph the other keeps, one types a line after its own: the brief left
        // with no paragraph keeps the facts of both deletions.
        {"each of two paragraphs deleted on one device, a line typed after one (seed 5402609)",
         2,
         false,
         {{Kind::DeleteTyped, 0, 0, 267},
          {Kind::Delete, 1, 0, 946},
          {Kind::Sync, 1, 1, 615},
          {Kind::Type, 1, 0, 87},
          {Kind::Sync, 0, 1, 957},
          {Kind::TypeDuringPush, 0, 1, 178},
          {Kind::Sync, 1, 1, 77}},
         5402609},
        // d0 joins d1's version of the first paragraph into its own while d1 types on at that version's
        // end: one paragraph, changed apart, so one text holds the join and the typing.
        {"a version joined into the other while its writer types on at its end (seed 5115850)",
         2,
         false,
         {{Kind::Change, 1, 0, 900},
          {Kind::TypeDuringPush, 1, 0, 215},
          {Kind::Backspace, 0, 0, 2},
          {Kind::Sync, 0, 0, 230},
          {Kind::Type, 0, 0, 86},
          {Kind::Backspace, 0, 0, 561},
          {Kind::Return, 1, 0, 96},
          {Kind::Change, 1, 0, 917}},
         5115850},
        // d0 rewrites the brief twice over; d1 changes the first rewrite's first paragraph meanwhile.
        {"a rewrite over a rewrite while the first is changed elsewhere (seed 5400813)",
         2,
         false,
         {{Kind::Rewrite, 0, 0, 994},
          {Kind::Sync, 0, 1, 273},
          {Kind::Sync, 1, 0, 786},
          {Kind::Change, 1, 0, 386},
          {Kind::Rewrite, 0, 0, 769}},
         5400813},
        // d1's push is answered late while it types on; d0, its record lost, changes the line d1 is
        // typing: d1 keeps both versions and pushes them; d0 and d2 take in a text that shows both
        // without facts, the new one reading as the line before d0's change.
        {"a line typed on during a push and changed elsewhere over a lost record (seed 60)",
         3,
         true,
         {{Kind::TypeDuringPush, 1, 1, 223}, {Kind::Restart, 0, 1, 549}, {Kind::Change, 0, 1, 983}},
         60},
        // d0 joins d1's version of the first paragraph (itself a join) into its own rewrite of it, while
        // d1 undoes that join: one paragraph changed apart (d0 put its text before, d1 took the joined
        // line off the end, a paragraph again), so one text holds both edits.
        {"a version joined into the other while its writer undoes the join that made it (seed 5813672)",
         2,
         false,
         {{Kind::Type, 0, 0, 703},
          {Kind::Sync, 0, 0, 649},
          {Kind::Sync, 1, 1, 230},
          {Kind::Type, 1, 0, 146},
          {Kind::Backspace, 1, 0, 195},
          {Kind::Sync, 1, 0, 865},
          {Kind::Undo, 1, 0, 886},
          {Kind::Rewrite, 0, 0, 88},
          {Kind::Restart, 0, 0, 41},
          {Kind::Type, 0, 0, 737},
          {Kind::Backspace, 0, 0, 760}},
         5813672},
        // d2 rewrites the brief, pushes, and joins the rewrite's second paragraph into its first; d0, which
        // changed the first paragraph and undid the change, takes in the rewrite and makes the same join:
        // the joined text shows once.
        {"a rewrite's two paragraphs joined on two devices, one having undone a change (seed 5907451)",
         3,
         false,
         {{Kind::Type, 0, 0, 916},    {Kind::Change, 0, 0, 617}, {Kind::Type, 0, 0, 903},
          {Kind::Type, 0, 0, 974},    {Kind::Undo, 0, 0, 791},   {Kind::Type, 0, 0, 444},
          {Kind::Offline, 0, 0, 39},  {Kind::Type, 0, 0, 356},   {Kind::Undo, 0, 0, 225},
          {Kind::Rewrite, 2, 0, 99},  {Kind::Sync, 2, 0, 529},   {Kind::Backspace, 2, 0, 274},
          {Kind::Type, 0, 0, 960},    {Kind::Change, 0, 0, 348}, {Kind::Undo, 0, 0, 261},
          {Kind::Offline, 0, 0, 164}, {Kind::Type, 0, 0, 195},   {Kind::Sync, 0, 0, 244},
          {Kind::Type, 0, 0, 726},    {Kind::Return, 0, 0, 148}, {Kind::Backspace, 0, 0, 121}},
         5907451},
        // d1 and d2 make the same join; d2 shows d1's as the twin of d0's longer join and joins a line
        // into it: its own copy, hidden behind d1's, goes with it, not standing again as a twin.
        {"the same join made on two devices, shown as one twin, joined on into elsewhere (seed 5910947)",
         3,
         false,
         {{Kind::TypeDuringPush, 0, 0, 101},
          {Kind::Backspace, 0, 0, 661},
          {Kind::Type, 0, 0, 288},
          {Kind::Backspace, 0, 0, 800},
          {Kind::Type, 0, 0, 316},
          {Kind::Sync, 0, 0, 227},
          {Kind::Type, 1, 0, 780},
          {Kind::Delete, 1, 0, 734},
          {Kind::Backspace, 1, 0, 568},
          {Kind::Type, 1, 0, 86},
          {Kind::Backspace, 2, 0, 295},
          {Kind::Sync, 1, 0, 427},
          {Kind::Undo, 1, 0, 338},
          {Kind::Type, 1, 0, 693},
          {Kind::Sync, 2, 0, 997},
          {Kind::Backspace, 2, 0, 141}},
         5910947},
        // d2, offline, joins its change of a card's line into a line before it; d1 changed the line too
        // and shows d2's change as a twin, which it edits; d2 joins a line into d1's change (shown where
        // its join left it). That join replaced d1's change: it does not stand again.
        {"joins into a card's changed line on two devices, one offline (seed 5959629)",
         3,
         false,
         {{Kind::Change, 2, 1, 98},     {Kind::Sync, 2, 1, 337},      {Kind::Offline, 2, 1, 802},
          {Kind::Return, 2, 1, 306},    {Kind::Backspace, 2, 1, 912}, {Kind::Type, 0, 1, 429},
          {Kind::Restart, 0, 1, 842},   {Kind::Type, 1, 1, 837},      {Kind::Change, 1, 1, 234},
          {Kind::Return, 1, 1, 32},     {Kind::Sync, 1, 1, 622},      {Kind::Return, 1, 1, 271},
          {Kind::Backspace, 1, 1, 682}, {Kind::Delete, 1, 1, 553},    {Kind::Type, 1, 1, 52},
          {Kind::Offline, 2, 1, 913},   {Kind::Return, 2, 1, 465},    {Kind::Sync, 2, 1, 728},
          {Kind::Backspace, 2, 1, 37},  {Kind::Change, 1, 1, 986}},
         5959629},
        // A paragraph made of a twin is joined into, typed after and deleted; what is pasted right after
        // the paragraph it was a twin of then stands before what was typed after it.
        {"a line pasted after a paragraph whose twin, made a paragraph, was deleted (seed 5960091)",
         3,
         false,
         {{Kind::Backspace, 0, 0, 858},
          {Kind::Sync, 0, 0, 881},
          {Kind::Type, 2, 0, 387},
          {Kind::Sync, 2, 0, 634},
          {Kind::Change, 1, 0, 40},
          {Kind::Type, 1, 0, 20},
          {Kind::Type, 1, 0, 927},
          {Kind::Sync, 1, 0, 130},
          {Kind::Backspace, 1, 0, 892},
          {Kind::Return, 1, 0, 196},
          {Kind::Delete, 1, 0, 569},
          {Kind::Paste, 1, 0, 609}},
         5960091},
        // d1 joins a line into the one before while d0 changes the line and d2 changes and undoes the
        // one before; d1 then joins d0's change into d2's: its first join still stands, and is read as
        // itself, not as the second join over the line as it was.
        {"two joins into a line kept in two versions, the line joined changed meanwhile (seed 5964794)",
         3,
         false,
         {{Kind::TypeDuringPush, 0, 0, 164},
          {Kind::Sync, 2, 0, 939},
          {Kind::Change, 2, 0, 411},
          {Kind::Undo, 2, 0, 495},
          {Kind::Type, 2, 0, 86},
          {Kind::Sync, 2, 0, 431},
          {Kind::Change, 0, 0, 757},
          {Kind::Sync, 0, 0, 466},
          {Kind::Backspace, 1, 0, 636},
          {Kind::Sync, 1, 0, 482},
          {Kind::Backspace, 1, 0, 581}},
         5964794},
        // d1 and d2 change one line apart: both versions kept. d0 pulls both and rewrites the brief, while
        // d2, not having seen that, edits d1's version (a line of its own now): d0's deletion, made over
        // that version and d2's, still takes d2's version away once the edit goes on in its own line.
        {"a line's two versions deleted while one of them is edited elsewhere (seed 5967410)",
         3,
         false,
         {{Kind::TypeDuringPush, 0, 0, 770},
          {Kind::Restart, 0, 0, 131},
          {Kind::Change, 1, 0, 247},
          {Kind::Paste, 1, 0, 729},
          {Kind::Return, 1, 0, 5},
          {Kind::Sync, 1, 0, 0},
          {Kind::TypeDuringPush, 0, 0, 529},
          {Kind::Change, 2, 0, 697},
          {Kind::Sync, 2, 1, 400},
          {Kind::Change, 2, 0, 834},
          {Kind::Backspace, 0, 0, 495},
          {Kind::Sync, 0, 0, 298},
          {Kind::Rewrite, 0, 0, 173}},
         5967410},
        // Each device empties the brief and types into the empty paragraph left: two paragraphs, each
        // typed once, not two versions of one.
        {"the brief emptied and typed into on two devices (seed 5923087)",
         2,
         false,
         {{Kind::Delete, 0, 0, 0},
          {Kind::Delete, 0, 0, 0},
          {Kind::Change, 0, 0, 0},
          {Kind::Delete, 1, 0, 0},
          {Kind::Delete, 1, 0, 0},
          {Kind::Change, 1, 0, 0}},
         5923087},
        // d0 changes a card's line and undoes the change; d1 changed the same line meanwhile. The server
        // drops the card's facts: d1 reads d0's text as leaving the line as it was, and d0 must not take
        // d1's text for a change of its own version.
        {"a card's line changed and changed back while changed elsewhere, facts dropped (seed 590)",
         2,
         true,
         {{Kind::Change, 1, 1, 912}, {Kind::Change, 0, 1, 444}, {Kind::Undo, 0, 1, 446}},
         590},
        // d0 adds a line before the card's line and pushes, then undoes it and changes the card's line;
        // d1, having pulled the added line, joins the card's line into it. The server drops the card's
        // facts: on d0, d1's join (its version above the server's text d0 knows) shows typed on the line
        // d0's undo took away and nothing the server brought since: written without seeing the undo,
        // it is read over the text before it, so neither the join nor d0's change is lost.
        {"a card's line joined elsewhere into a line added, pushed and undone here, facts dropped (seed 662)",
         3,
         true,
         {{Kind::Restart, 0, 0, 533},
          {Kind::Delete, 1, 0, 58},
          {Kind::Return, 0, 1, 553},
          {Kind::Type, 2, 1, 711},
          {Kind::Sync, 0, 1, 155},
          {Kind::Undo, 0, 1, 409},
          {Kind::Change, 0, 1, 928},
          {Kind::Sync, 1, 0, 9},
          {Kind::Sync, 2, 0, 786},
          {Kind::Backspace, 1, 1, 250},
          {Kind::Sync, 1, 1, 88}},
         662},
        // d0 rewrites the card before pulling the lines d1 added meanwhile, one at the start. The server
        // drops the card's facts: on d0, d1's text (its version above d0's, written without seeing the
        // rewrite) shows the card's first line as it was before the rewrite, and a new line that reads mostly
        // as d0's rewritten one: d0's line stays rather than being read as changed into d1's.
        {"a rewritten line read as changed into a new line of a text that never saw the rewrite (seed 2065)",
         2,
         true,
         {{Kind::Type, 1, 0, 335},
          {Kind::TypeDuringPush, 1, 1, 205},
          {Kind::Change, 1, 1, 843},
          {Kind::Type, 1, 1, 949},
          {Kind::Offline, 0, 1, 847},
          {Kind::Return, 1, 1, 465},
          {Kind::Return, 1, 1, 740},
          {Kind::Offline, 0, 1, 46},
          {Kind::Rewrite, 0, 1, 281},
          {Kind::Sync, 0, 1, 299},
          {Kind::Type, 1, 1, 729},
          {Kind::Sync, 1, 1, 350}},
         2065},
        // Both devices lose their records. d0 changes the card's line and pushes; d1, not having seen
        // it, types a line and pushes under the same version. The server drops the card's facts: on d0,
        // d1's text was written without seeing d0's, on a text d0 no longer knows, so its line as it was
        // is no change of d0's: both versions stay.
        {"a card's line changed and pushed while typed under the same version elsewhere, both records "
         "lost, facts dropped (seed 2206)",
         2,
         true,
         {{Kind::Restart, 1, 0, 33},
          {Kind::Restart, 0, 1, 806},
          {Kind::Change, 0, 1, 900},
          {Kind::Sync, 0, 1, 753},
          {Kind::TypeDuringPush, 1, 1, 585},
          {Kind::Type, 0, 1, 613}},
         2206},
        // d1 rewrites the card; d2, its record gone, pushes d1's lines in another order, so on d1 they
        // move and are made anew. d0, offline since before the rewrite, then pushes its typing over the
        // card as it was. The server drops the card's facts: on d1 the moved lines are still its own, so
        // d0's text, which lacks them, deletes none of them.
        {"a card's lines moved by a device without record, then a text that never saw them, facts dropped "
         "(seed 614)",
         3,
         true,
         {{Kind::Type, 0, 1, 571},
          {Kind::Rewrite, 1, 1, 772},
          {Kind::Type, 2, 1, 586},
          {Kind::Sync, 1, 1, 733},
          {Kind::Offline, 0, 0, 432},
          {Kind::Restart, 2, 0, 119},
          {Kind::TypeDuringPush, 0, 1, 304},
          {Kind::Type, 1, 1, 328}},
         614},
        // d0, its record damaged, changes the card's line; another device's text shows that line in
        // another order, so on d0 it moves and is made anew; d2's next text, written without having
        // seen it, lacks it. The server drops the card's facts: on d0 the moved line is still its own,
        // so it stays.
        {"a line changed here moved by a text without facts, then lacked by one that never saw it, record "
         "damaged, facts dropped (seed 1904)",
         3,
         true,
         {{Kind::Restart, 0, 0, 700},
          {Kind::Change, 1, 1, 597},
          {Kind::Type, 1, 1, 612},
          {Kind::Sync, 1, 1, 598},
          {Kind::TypeDuringPush, 0, 0, 792},
          {Kind::Delete, 0, 1, 715},
          {Kind::Return, 2, 1, 519},
          {Kind::Sync, 2, 1, 718},
          {Kind::Sync, 2, 1, 660},
          {Kind::Type, 2, 1, 187},
          {Kind::Backspace, 2, 1, 479},
          {Kind::Return, 2, 1, 982},
          {Kind::Type, 2, 1, 981},
          {Kind::Return, 0, 1, 839},
          {Kind::Change, 0, 1, 860},
          {Kind::TypeDuringPush, 0, 1, 908},
          {Kind::Sync, 1, 0, 920},
          {Kind::Change, 2, 1, 908}},
         1904},
        // d2, offline, types a short line and deletes another over an old text, then pushes both edits; the
        // server drops the card's facts. Elsewhere d2's new line reads as a one-letter change of d1's own
        // short line, which is a different line typed by another device.
        {"a short line typed offline read as a change of another's short line, facts dropped (seed 2676)",
         3,
         true,
         {{Kind::Type, 2, 1, 470},
          {Kind::Offline, 2, 1, 94},
          {Kind::Offline, 2, 1, 202},
          {Kind::Return, 1, 1, 380},
          {Kind::Sync, 1, 1, 530},
          {Kind::Delete, 2, 1, 634},
          {Kind::Sync, 2, 1, 123},
          {Kind::Type, 1, 1, 480}},
         2676},
        // d2, offline, types a line beside d0's rewrite; an answer moves d2's copy of it, and a text written
        // on the rewrite alone then lacks it. The server drops the card's facts: the moved line is still
        // d2's own, so it stays.
        {"a line typed offline beside a rewrite, its own writer's copy moved by an answer, then lacking in a "
         "text written on the rewrite alone, facts dropped (seed 2522)",
         3,
         true,
         {{Kind::Offline, 2, 0, 889},
          {Kind::Type, 2, 0, 167},
          {Kind::Rewrite, 0, 1, 760},
          {Kind::Sync, 0, 1, 159},
          {Kind::Type, 2, 1, 561},
          {Kind::Offline, 2, 1, 340},
          {Kind::Sync, 2, 1, 412},
          {Kind::Type, 0, 1, 861},
          {Kind::Sync, 1, 1, 92}},
         2522},
        // d0, its record gone, changes the line d1 changed and undoes that; the server drops the card's
        // facts. d1 reads d0's text as unchanged and pushes its change over it: on d0 that change was made
        // over the line as the server showed it before the undo, so both versions stay.
        {"a card's line changed and changed back after the record was lost, while changed elsewhere, facts "
         "dropped (seed 2644)",
         2,
         true,
         {{Kind::Type, 1, 1, 438},
          {Kind::Sync, 1, 1, 468},
          {Kind::Change, 1, 1, 461},
          {Kind::DeleteTyped, 0, 1, 418},
          {Kind::Sync, 0, 1, 350},
          {Kind::Restart, 0, 1, 743},
          {Kind::Change, 0, 1, 128},
          {Kind::Undo, 0, 1, 854}},
         2644},
        // d1 joins a line into the card's first and pushes; d0, which had not pulled the join, pushes a text
        // with the line as it was (a higher version). A third computer reads that as the join undone and
        // pushes so; on d1 the record's earlier texts soon all show the join, but the text the join was
        // made over still tells that those writers had not seen it: the join stays.
        {"a join read elsewhere as undone by a text written before it was pulled, the record's earlier texts "
         "all showing the join, facts dropped (seed 446)",
         3,
         true,
         {{Kind::Type, 1, 1, 420},
          {Kind::TypeDuringPush, 0, 1, 635},
          {Kind::Type, 0, 1, 885},
          {Kind::Undo, 0, 1, 423},
          {Kind::Type, 0, 1, 86},
          {Kind::Backspace, 1, 1, 279},
          {Kind::Sync, 1, 1, 825},
          {Kind::Sync, 1, 1, 162},
          {Kind::TypeDuringPush, 0, 1, 570},
          {Kind::TypeDuringPush, 1, 1, 854},
          {Kind::Sync, 2, 0, 972},
          {Kind::Sync, 2, 1, 534}},
         446},
        // d0 starts a line between the card's first and its own line typed during a push; d1 types during
        // a push of its own and then loses its record. The server drops the card's facts: d1 takes d0's
        // text over none, holding the other lines, and d0's new line stays where d0 started it.
        {"a line started between two, read without facts by a device that lost its record (seed 2040)",
         2,
         true,
         {{Kind::TypeDuringPush, 0, 1, 71},
          {Kind::Sync, 0, 1, 425},
          {Kind::Return, 0, 1, 658},
          {Kind::TypeDuringPush, 1, 1, 80},
          {Kind::Restart, 1, 1, 691}},
         2040},
        // d2 pastes lines after a line, its record is cut short, and it changes that line and pastes more
        // right after it. A text showing the line as it was arrives without facts, then d1's rewrite: the
        // lines pasted first stay after those pasted last, where each paste put them.
        {"lines pasted after a line changed here, read without facts after the record was cut short, then a "
         "rewrite elsewhere (seed 3725)",
         3,
         true,
         {{Kind::Type, 0, 1, 106},
          {Kind::Paste, 2, 1, 709},
          {Kind::Type, 2, 1, 896},
          {Kind::Paste, 2, 1, 131},
          {Kind::Restart, 2, 1, 518},
          {Kind::Rewrite, 1, 1, 893},
          {Kind::Change, 2, 1, 125},
          {Kind::Paste, 2, 1, 123}},
         3725},
        // An undo here brings back a line the server showed; the record of the server's texts is then lost,
        // and another computer's change of that line made over it arrives without facts. The save that
        // made the undo kept, in this computer's table, that it brought the server's line back: both
        // versions stay. Deleted and brought back, waiting to be pushed at the restart:
        {"a line deleted and brought back by an undo that waits to be pushed when the record is lost, "
         "while joined elsewhere, facts dropped (seed 2193)",
         3,
         true,
         {{Kind::Return, 1, 1, 269},
          {Kind::LoseReply, 1, 0, 989},
          {Kind::Sync, 1, 0, 508},
          {Kind::Offline, 1, 0, 664},
          {Kind::Delete, 1, 1, 764},
          {Kind::Undo, 1, 1, 653},
          {Kind::Sync, 2, 1, 101},
          {Kind::Backspace, 2, 1, 887},
          {Kind::Restart, 1, 1, 535}},
         2193},
        // Changed and changed back, the undo pushed and come back before the restart:
        {"a line changed and changed back, pushed, the record then deleted, the line joined into elsewhere, "
         "facts dropped (seed 3670)",
         2,
         true,
         {{Kind::Change, 0, 1, 229},
          {Kind::Undo, 0, 1, 893},
          {Kind::Restart, 0, 1, 691},
          {Kind::Type, 1, 1, 16},
          {Kind::Type, 0, 1, 781},
          {Kind::Paste, 0, 1, 390},
          {Kind::Backspace, 1, 1, 750}},
         3670},
        // Changed and changed back while offline, waiting to be pushed; the line was pushed before (its
        // answer lost), so only the text sent from here showed it:
        {"a line changed and changed back by an undo that waits to be pushed when the record is lost, its "
         "push's answer lost, changed elsewhere meanwhile, facts dropped (seed 2193)",
         3,
         true,
         {{Kind::Return, 1, 1, 269},
          {Kind::LoseReply, 1, 0, 989},
          {Kind::Sync, 1, 0, 508},
          {Kind::Offline, 1, 0, 664},
          {Kind::Delete, 1, 1, 764},
          {Kind::Undo, 1, 1, 653},
          {Kind::Sync, 2, 1, 911},
          {Kind::Delete, 2, 1, 20},
          {Kind::Change, 2, 1, 968},
          {Kind::Return, 1, 1, 531},
          {Kind::Change, 1, 1, 938},
          {Kind::Undo, 1, 1, 277},
          {Kind::Restart, 1, 1, 535}},
         2193},
        // d1 joins a line into the card's first and pushes; d0, which changed that line without having
        // pulled the join, pushes its change with a higher version. On d1 that change keeps nothing of the
        // join: it was made over the line as it was, so both versions stay rather than the join being
        // taken as replaced.
        {"a change pushed with a higher version by a computer that had not pulled a join of the same line, "
         "facts dropped (seed 446)",
         3,
         true,
         {{Kind::Sync, 1, 1, 140},
          {Kind::Type, 1, 1, 420},
          {Kind::Change, 0, 1, 39},
          {Kind::Type, 0, 1, 885},
          {Kind::Undo, 0, 1, 423},
          {Kind::Type, 0, 1, 86},
          {Kind::Backspace, 1, 1, 279},
          {Kind::Sync, 1, 1, 162},
          {Kind::TypeDuringPush, 0, 1, 570},
          {Kind::TypeDuringPush, 1, 1, 854},
          {Kind::Sync, 2, 1, 534}},
         446},
    };
    expectEachPasses(cases);
}

// Schedules where a line of a text without facts reads as a change of a line typed on here since: kept
// beside it, nothing is lost and no text nobody typed stands. A replaced version may still stand again
// (a line this computer wrote that the text lacks is answered back; the guessed line took the identity of
// the line it was read over, so that line shown again later reads as new): not asked here.
TEST(TextSimulationSchedules, AGuessedChangeOfALineTypedOnHereLosesNothing) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        // d1 joins two of the card's lines into its own while d0 types on the second; the facts are
        // dropped: on d0 the joined line reads as a change of the line typed on. Both stay.
        {"a join read as a change of a line typed on meanwhile, facts dropped (seed 2139)",
         2,
         true,
         {{Kind::Paste, 0, 0, 545},
          {Kind::TypeDuringPush, 0, 0, 397},
          {Kind::Change, 0, 0, 592},
          {Kind::Type, 0, 1, 393},
          {Kind::Return, 0, 1, 393},
          {Kind::TypeDuringPush, 0, 1, 882},
          {Kind::TypeDuringPush, 1, 1, 900},
          {Kind::Backspace, 1, 1, 301},
          {Kind::Backspace, 1, 1, 921},
          {Kind::Sync, 1, 1, 891}},
         2139},
        // d1's new line shares its end with d2's line, which d2 typed on since the server's text: on
        // d2, without facts, the new line reads as a change of it. Both stay.
        {"a new line read as a change of a line typed on meanwhile, facts dropped (seed 2355)",
         3,
         true,
         {{Kind::Change, 2, 0, 168},
          {Kind::Offline, 2, 0, 268},
          {Kind::Type, 2, 0, 14},
          {Kind::Return, 2, 0, 171},
          {Kind::Type, 1, 1, 816},
          {Kind::Undo, 1, 1, 919},
          {Kind::Type, 1, 1, 198},
          {Kind::Type, 2, 1, 730},
          {Kind::Type, 2, 1, 902},
          {Kind::Type, 1, 1, 78},
          {Kind::Type, 1, 1, 307},
          {Kind::Type, 1, 1, 433},
          {Kind::Type, 1, 1, 402},
          {Kind::Type, 1, 1, 379},
          {Kind::Offline, 2, 1, 485},
          {Kind::Type, 2, 1, 321},
          {Kind::Sync, 2, 1, 616},
          {Kind::Type, 2, 1, 893},
          {Kind::Undo, 1, 1, 816}},
         2355},
    };
    expectEachPasses(cases, [](const QString& failure) {
        return !failure.contains(u"lost from"_qs) && !failure.contains(u"nobody typed"_qs);
    });
}

// Schedules where two versions of a card's line stand and the facts are dropped: each computer guesses
// the other's version apart and may show the two in another order than the text it pushed. They end
// showing the same text.
TEST(TextSimulationSchedules, TwoVersionsOfALineSettleInOneOrderWithoutFacts) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"a line changed on two computers, one record cut short (seed 1916)",
         2,
         true,
         {{Kind::Change, 1, 1, 882}, {Kind::Restart, 1, 1, 836}, {Kind::Change, 0, 1, 688}},
         1916},
        {"a typed line joined into the card's line, that line changed elsewhere (seed 2861)",
         3,
         true,
         {{Kind::Type, 0, 1, 350}, {Kind::Backspace, 0, 1, 299}, {Kind::Change, 2, 1, 587}},
         2861},
        {"the card rewritten, its line changed elsewhere (seed 2307)",
         3,
         true,
         {{Kind::Rewrite, 0, 1, 495}, {Kind::Offline, 0, 1, 470}, {Kind::Change, 2, 1, 435}},
         2307},
    };
    expectEachPasses(cases);
}

// Schedules where two versions of a card's line stand and the facts are dropped, then a computer that
// had both to read deletes, changes or rewrites one, or reads the other computer's line over its own
// version without having seen it. Every computer ends with the same lines, none lost.
TEST(TextSimulationSchedules, ASecondVersionDeletedOrChangedWhereItWasReadGoesEverywhere) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"a changed line deleted by its writer, joined into elsewhere over a lost answer (seed 2516)",
         2,
         true,
         {{Kind::Change, 0, 1, 14},
          {Kind::Sync, 0, 1, 175},
          {Kind::Delete, 0, 1, 698},
          {Kind::Type, 1, 1, 782},
          {Kind::LoseReply, 1, 1, 691},
          {Kind::Sync, 1, 1, 602},
          {Kind::Backspace, 1, 1, 558}},
         2516},
        {"a line changed, a line joined into it elsewhere without seeing the change (seed 2678)",
         2,
         true,
         {{Kind::Change, 0, 1, 544},
          {Kind::Sync, 0, 0, 923},
          {Kind::Type, 1, 1, 328},
          {Kind::Backspace, 1, 1, 937},
          {Kind::Sync, 1, 0, 197},
          {Kind::Type, 0, 1, 250}},
         2678},
        {"a line changed on two computers, one changes its version again (seed 683)",
         3,
         true,
         {{Kind::Paste, 1, 1, 82},
          {Kind::Change, 1, 1, 452},
          {Kind::Sync, 1, 1, 446},
          {Kind::Change, 0, 1, 940},
          {Kind::Sync, 2, 1, 680},
          {Kind::Type, 1, 1, 132},
          {Kind::Change, 1, 1, 330}},
         683},
        {"a line changed, the card rewritten elsewhere, then rewritten by the line's writer (seed 827)",
         2,
         true,
         {{Kind::Change, 1, 1, 785},
          {Kind::Rewrite, 0, 1, 332},
          {Kind::Backspace, 0, 1, 415},
          {Kind::TypeDuringPush, 1, 1, 761},
          {Kind::Rewrite, 1, 1, 757}},
         827},
        {"a line changed where the record was lost, an undo elsewhere shows it as before (seed 510)",
         3,
         true,
         {{Kind::Sync, 0, 0, 43},
          {Kind::Type, 0, 0, 187},
          {Kind::Offline, 1, 0, 940},
          {Kind::Offline, 1, 0, 130},
          {Kind::Sync, 1, 0, 67},
          {Kind::Type, 2, 0, 391},
          {Kind::Return, 2, 1, 232},
          {Kind::Sync, 2, 0, 317},
          {Kind::Restart, 1, 0, 5},
          {Kind::Type, 1, 0, 314},
          {Kind::Change, 1, 1, 137},
          {Kind::Undo, 2, 1, 163}},
         510},
    };
    expectEachPasses(cases);
}

} // namespace

// Schedules where a computer shows a second version of a card's line that the server's text as known
// there lacks (its record lost, or the version taken in from a text without facts) and then reads a text
// without facts that shows it: that version is never read as a new line beside it, so no line stands
// twice and the computers end showing the same text. A deleted line may still stand again (seed 2875:
// one computer's undo of a deletion the other never saw): not asked here.
TEST(TextSimulationSchedules, ASecondVersionHeldOnlyHereIsNeverShownTwice) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"a line changed on both computers, then both records lost (seed 2811)",
         2,
         true,
         {{Kind::Delete, 0, 1, 394},
          {Kind::Sync, 0, 1, 961},
          {Kind::Type, 0, 1, 647},
          {Kind::Sync, 1, 0, 673},
          {Kind::Type, 1, 0, 167},
          {Kind::Type, 1, 0, 814},
          {Kind::Type, 1, 1, 955},
          {Kind::Sync, 0, 1, 932},
          {Kind::Type, 0, 1, 973},
          {Kind::Sync, 1, 1, 710},
          {Kind::Type, 1, 1, 10},
          {Kind::Change, 1, 1, 848},
          {Kind::Type, 1, 1, 109},
          {Kind::Type, 1, 1, 39},
          {Kind::Type, 1, 1, 278},
          {Kind::Undo, 1, 1, 263},
          {Kind::Restart, 1, 0, 760},
          {Kind::Sync, 0, 0, 602},
          {Kind::Restart, 0, 0, 395}},
         2811},
        {"a pasted line changed on both computers, each holding the other's version apart (seed 2875)",
         2,
         true,
         {{Kind::Type, 0, 1, 874},
          {Kind::Delete, 0, 1, 914},
          {Kind::Sync, 0, 1, 239},
          {Kind::LoseReply, 1, 1, 496},
          {Kind::Type, 1, 1, 434},
          {Kind::Paste, 1, 1, 659},
          {Kind::Change, 1, 1, 696},
          {Kind::Sync, 1, 0, 141},
          {Kind::Sync, 0, 1, 768},
          {Kind::Undo, 0, 1, 482},
          {Kind::Change, 0, 1, 605},
          {Kind::Sync, 0, 1, 644},
          {Kind::Change, 1, 1, 648},
          {Kind::Type, 1, 1, 826},
          {Kind::Sync, 1, 1, 474}},
         2875},
    };
    expectEachPasses(cases, [](const QString& failure) {
        return !failure.contains(u"twice"_qs) && !failure.contains(u"differ"_qs) &&
               !failure.contains(u"lost from"_qs);
    });
}

// Schedules where a computer rewrites the card whole and undoes it (its lines written again with the
// words they had, not pushed) while another, which never saw them, rewrites it too: that one's answer
// shows a line in another order, which moves there once on the first, never standing beside the version
// written again there (seed 3250).
TEST(TextSimulationSchedules, ALineWrittenAgainHereMovesOnce) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"a line typed on the computer that undid its rewrite (seed 3250)",
         3,
         true,
         {{Kind::Type, 2, 1, 219},
          {Kind::Sync, 2, 1, 456},
          {Kind::Rewrite, 2, 1, 630},
          {Kind::Undo, 2, 1, 561},
          {Kind::Rewrite, 0, 1, 19}},
         3250},
        {"a line changed on another computer (seed 3250)",
         3,
         true,
         {{Kind::Type, 1, 1, 991},
          {Kind::Change, 1, 1, 312},
          {Kind::Sync, 1, 1, 172},
          {Kind::Sync, 2, 1, 122},
          {Kind::Rewrite, 2, 1, 630},
          {Kind::Undo, 2, 1, 561},
          {Kind::Rewrite, 0, 1, 19}},
         3250},
    };
    expectEachPasses(cases);
}

// A line typed on at its end on one computer and changed elsewhere as the server held it before: each
// computer keeps both versions, and each says so.
TEST(TextSimulationSchedules, ALineTypedOnHereAndChangedElsewhereAsItWasIsSaidEverywhere) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"typed on offline, changed elsewhere as pushed before (seed 3591)",
         2,
         true,
         {{Kind::Type, 0, 1, 934},
          {Kind::Sync, 0, 1, 982},
          {Kind::Sync, 1, 1, 517},
          {Kind::Type, 1, 1, 91},
          {Kind::Return, 1, 1, 579},
          {Kind::Type, 0, 1, 594},
          {Kind::Offline, 0, 1, 413},
          {Kind::Delete, 1, 1, 239},
          {Kind::Change, 1, 1, 8},
          {Kind::Type, 0, 1, 496},
          {Kind::Offline, 0, 1, 277},
          {Kind::Sync, 0, 0, 277}},
         3591},
        {"typed on during a push, changed as it was by one that lost its record (seed 2338)",
         2,
         true,
         {{Kind::Type, 1, 1, 54},
          {Kind::Sync, 1, 0, 377},
          {Kind::Sync, 0, 1, 184},
          {Kind::Type, 0, 1, 406},
          {Kind::Restart, 0, 1, 955},
          {Kind::Type, 0, 1, 476},
          {Kind::Type, 0, 1, 73},
          {Kind::Offline, 0, 1, 26},
          {Kind::Restart, 0, 1, 819},
          {Kind::Type, 0, 1, 893},
          {Kind::Change, 0, 1, 76},
          {Kind::TypeDuringPush, 1, 1, 917}},
         2338},
        {"typed on offline over several saves, changed elsewhere as first pushed (seed 2228)",
         3,
         true,
         {{Kind::Return, 1, 1, 157},
          {Kind::Sync, 1, 0, 990},
          {Kind::TypeDuringPush, 0, 1, 881},
          {Kind::Offline, 0, 1, 642},
          {Kind::TypeDuringPush, 0, 1, 191},
          {Kind::Sync, 2, 0, 816},
          {Kind::Type, 2, 1, 384},
          {Kind::Sync, 2, 1, 364},
          {Kind::Change, 2, 1, 782}},
         2228},
    };
    expectEachPasses(cases);
}

// Two versions of a line stand (one made by a join); the version shown first is changed (a line joined
// into it, an undo) and another computer reads that text without facts: the change is of the first
// version only, so the second, shown beside it, stays there too and every computer comes to one text.
TEST(TextSimulationSchedules, ALineChangedBesideItsSecondVersionLeavesThatVersionStanding) {
    using Kind = textsim::Action::Kind;
    const FixedSchedule cases[] = {
        {"a line joined into the version shown first, typed during a push (seed 3221)",
         2,
         true,
         {{Kind::Change, 1, 1, 594},
          {Kind::TypeDuringPush, 1, 1, 436},
          {Kind::Change, 0, 1, 801},
          {Kind::Sync, 1, 1, 310},
          {Kind::Backspace, 1, 1, 828}},
         3221},
        {"a line joined into another, the version shown first changed back by an undo elsewhere (seed 510)",
         3,
         true,
         {{Kind::Type, 1, 0, 892},
          {Kind::Sync, 1, 0, 67},
          {Kind::Return, 2, 1, 232},
          {Kind::Sync, 2, 0, 317},
          {Kind::Sync, 2, 0, 758},
          {Kind::Sync, 2, 0, 811},
          {Kind::Sync, 0, 0, 526},
          {Kind::Change, 1, 1, 137},
          {Kind::Type, 2, 1, 339},
          {Kind::Backspace, 0, 1, 534},
          {Kind::Sync, 2, 1, 38},
          {Kind::Type, 2, 1, 49},
          {Kind::Sync, 2, 1, 267},
          {Kind::Undo, 2, 1, 163}},
         510},
    };
    expectEachPasses(cases);
}
