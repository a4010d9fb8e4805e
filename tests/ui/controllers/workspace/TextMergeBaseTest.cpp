#include "workspace/TextMerge.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Which agreed text a pulled note text is merged over. Texts are lines ("a|b" is two lines).
QByteArray text(const char* lines) {
    return QByteArray(lines).replace('|', '\n');
}

struct Case {
    const char* name;
    QList<AgreedTexts::Version> known; // newest first
    qint64 theirsVersion;
    const char* theirs;
    std::optional<QByteArray> expected;
};

TEST(TextMergeBase, TheAgreedTextAPulledVersionWasWrittenOn) {
    // {version, text, pushed from here, come back in a pull}
    const Case cases[] = {
        {"our own push coming back",
         {{5, text("a|b2"), true, false}, {4, text("a|b")}},
         5,
         "a|b2",
         text("a|b2")},
        {"written on our push after pulling it",
         {{5, text("a|b2"), true, true}, {4, text("a|b")}},
         6,
         "a|b3",
         text("a|b2")},
        {"logged before our push came back: written without it",
         {{5, text("a|b2"), true, false}, {4, text("a|b")}},
         7,
         "a|x",
         text("a|b")},
        {"written at once with our push, with no higher version",
         {{5, text("a|b2"), true, true}, {4, text("a|b")}},
         5,
         "a|x",
         text("a|b")},
        {"written on an older push of ours while we typed on",
         {{9, text("a2|b"), true, true}, {7, text("a1|b"), true, true}, {4, text("a|b")}},
         8,
         "a1|b|c",
         text("a1|b")},
        {"its writer took back a line it had added",
         {{6, text("a|b|x")}, {5, text("a|b")}},
         7,
         "a|b",
         text("a|b|x")},
        {"only our own pushes known", {{1, text("Draft"), true, true}}, 2, "Final", text("Draft")},
        {"nothing agreed yet", {}, 3, "a|b", std::nullopt},
    };
    WorkspaceObject note;
    note.kind = WorkspaceObjectKind::comment;
    for (const Case& c : cases) {
        note.version = c.theirsVersion;
        EXPECT_EQ(TextMerge::baseFor(note, text(c.theirs), c.known), c.expected) << c.name;
    }
}

// The file of agreed texts reads back what was written, and a push of ours stays marked as ours,
// and as come back, when a pull brings it.
TEST(TextMergeBase, AgreedTextsKeepTheirOrderAndWhoWroteThem) {
    AgreedTexts agreed({});
    const QUuid id = QUuid::createUuid();
    agreed.note(id, {1, "first"});
    agreed.note(id, {2, "second", true});
    agreed.note(id, {2, "second"});
    const QList<AgreedTexts::Version> expected{{2, "second", true, true}, {1, "first"}};
    EXPECT_EQ(agreed.versions(id), expected);
    EXPECT_EQ(AgreedTexts::decode(AgreedTexts::encode({{id, expected}})).value(id), expected);
    EXPECT_TRUE(AgreedTexts::decode("not json").isEmpty());
}

} // namespace
