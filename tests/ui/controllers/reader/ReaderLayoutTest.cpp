/*
 * Checks ReaderLayout's width functions with worked pane widths. They cover the notes panel clamp,
 * a live drag overriding the stored width, the split of the width left beside the notes, and the
 * compact threshold. Results are rounded half away from zero.
 */
#include "reader/ReaderLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace ReaderLayout;

struct NotesCase {
    double paneWidth;
    double stored;
    double expected;
};

TEST(ReaderLayout, NotesPanelWidthStaysWithinItsBounds) {
    const NotesCase cases[] = {
        {1000, 360, 360}, // bounds 220 to 660
        {700, 360, 360},  // bounds 180 to 462
        {400, 360, 240},  // bounds 180 to 240
        {200, 360, 220},  // the upper bound never falls below the lower one + 40
        {1000, 100, 220}, {1000, 900, 660}, {1000, 300.5, 301}, // halves away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(notesWidth(c.paneWidth, c.stored), c.expected)
            << "W " << c.paneWidth << " stored " << c.stored;
}

TEST(ReaderLayout, ALiveDragWidthWinsOverTheStoredOneAndIsClamped) {
    // The third argument, a drag width, replaces the stored 360. A drag of 5000 is clamped to 660,
    // the upper bound at a pane width of 1000.
    EXPECT_EQ(notesWidth(1000, 360, 500), 500);
    EXPECT_EQ(notesWidth(1000, 360, 5000), 660);
    EXPECT_EQ(splitWidth(1000, 0.5, -40), 250);
}

struct SplitCase {
    double paneWidth;
    std::optional<double> notes;
    double expected;
};

TEST(ReaderLayout, BesideDocumentWidthTakesItsShareOfWhatTheNotesLeave) {
    const SplitCase cases[] = {
        {1000, std::nullopt, 500},
        {600, std::nullopt, 300}, // bounds 200 to 396
        {300, std::nullopt, 200}, // bounds 200 to 240
        {1200, 360, 415},         // W' = 829: 414.5 rounds away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitWidth(splitAvailable(c.paneWidth, c.notes), 0.5), c.expected) << "W " << c.paneWidth;
    // The width left beside 360 points of notes in a 1200 pane is 829, which gives the 415 split
    // above.
    EXPECT_EQ(splitAvailable(1200, 360), 829);
}

TEST(ReaderLayout, AWindowNarrowerThan700PointsIsCompact) {
    // The threshold is strict: 699.5 is compact and exactly 700 is not.
    EXPECT_TRUE(isCompact(699.5));
    EXPECT_FALSE(isCompact(700));
    EXPECT_FALSE(isCompact(1400));
}

} // namespace
