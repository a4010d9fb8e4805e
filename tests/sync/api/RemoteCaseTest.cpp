/*
 * Tests RemoteCase::displayTitle. It picks the first present of petitioner (with any non-empty
 * respondent after " v. "), name, cnr and "Case <id>", trims and collapses whitespace and
 * capitalises each word of the parties.
 */
#include "sync/api/RemoteCase.h"

#include <gtest/gtest.h>

namespace {

// Null pointers become absent fields, so the cases can tell absent apart from empty.
std::optional<QString> text(const char* s) {
    if (!s)
        return std::nullopt;
    return QString::fromUtf8(s);
}

TEST(RemoteCase, DisplayTitle) {
    // A present, non-empty petitioner wins even when it is only blanks and trims to nothing. An
    // empty petitioner falls through to name, and an empty name is used as is rather than falling
    // through to cnr.
    const struct {
        const char* petitioner;
        const char* respondent;
        const char* name;
        const char* cnr;
        qint64 id;
        const char* expected;
    } cases[] = {
        {"  STATE   OF\tKERALA  ", "union of india", "ignored", "ignored", 1,
         "State Of Kerala v. Union Of India"},
        {"  STATE   OF\tKERALA  ", "", "ignored", nullptr, 1, "State Of Kerala"},
        {"STATE OF KERALA", nullptr, nullptr, nullptr, 1, "State Of Kerala"},
        {"rAMESH\nkumar", "  mcDONALD's  ", nullptr, nullptr, 1, "Ramesh Kumar v. Mcdonald's"},
        {"   ", "union of india", nullptr, nullptr, 1, " v. Union Of India"}, // blanks only: not empty
        {"   ", nullptr, "name", nullptr, 1, ""},
        {"", "union of india", "Writ Petition 12", "KLHC010", 1, "Writ Petition 12"}, // empty petitioner
        {nullptr, nullptr, "", "KLHC010", 1, ""},                                     // empty name counts
        {nullptr, nullptr, nullptr, "KLHC010012342024", 1, "KLHC010012342024"},
        {nullptr, nullptr, nullptr, nullptr, 7, "Case 7"},
        {nullptr, nullptr, nullptr, nullptr, -42, "Case -42"},
        {"śrī rāma", nullptr, nullptr, nullptr, 1, "Śrī Rāma"},
    };
    for (const auto& c : cases) {
        RemoteCase rc;
        rc.id = c.id;
        rc.petitioner = text(c.petitioner);
        rc.respondent = text(c.respondent);
        rc.name = text(c.name);
        rc.cnr = text(c.cnr);
        EXPECT_EQ(rc.displayTitle(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

} // namespace
