#include "notes/CardTextDraft.h"

#include "core/Clock.h"
#include "workspace/FreeText.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class CardTextDraftTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    std::unique_ptr<CardTextDraft> draft(const QString& stored, CardTextDraft::Follow follow) {
        return std::make_unique<CardTextDraft>(lines(stored), follow, clock);
    }
    // A card's text as a field without identities hands it over.
    static CardTextDraft::Lines lines(const QString& text) { return FreeText::linesOf(text); }
    static QStringList commits(const QSignalSpy& spy) {
        QStringList texts;
        for (const auto& call : spy)
            texts.append(FreeText::textOf(call.at(0).value<CardTextDraft::Lines>()));
        return texts;
    }
};

TEST_F(CardTextDraftTest, TypingIsHandedBackOncePerPause) {
    for (auto follow : {CardTextDraft::Follow::StoredText, CardTextDraft::Follow::Never}) {
        auto d = draft(QString(), follow);
        QSignalSpy spy(d.get(), &CardTextDraft::commitRequested);
        d->setFocused(true);
        d->edit(lines(QStringLiteral("a")));
        clock->advance(400ms);
        d->edit(lines(QStringLiteral("ab")));
        clock->advance(400ms);
        d->edit(lines(QStringLiteral("abc")));
        clock->advance(599ms);
        EXPECT_TRUE(spy.isEmpty());
        clock->advance(1ms);
        EXPECT_EQ(commits(spy), QStringList{QStringLiteral("abc")});
        clock->advance(5s);
        EXPECT_EQ(spy.size(), 1);
    }
}

TEST_F(CardTextDraftTest, LeavingTheFieldOrClosingCommitsAtOnce) {
    auto d = draft(QStringLiteral("Old"), CardTextDraft::Follow::Never);
    QSignalSpy spy(d.get(), &CardTextDraft::commitRequested);
    d->setFocused(true);
    d->edit(lines(QStringLiteral("Old note")));
    d->setFocused(false);
    EXPECT_EQ(commits(spy), QStringList{QStringLiteral("Old note")});
    clock->advance(1s);
    EXPECT_EQ(spy.size(), 1);

    d->edit(lines(QStringLiteral("Old note, again")));
    d.reset(); // the row leaves the list
    EXPECT_EQ(commits(spy), (QStringList{QStringLiteral("Old note"), QStringLiteral("Old note, again")}));
}

TEST_F(CardTextDraftTest, AnUndoneEditOrAnUneditedSeedIsNeverHandedBack) {
    auto d = draft(QStringLiteral("Seed"), CardTextDraft::Follow::Never);
    QSignalSpy spy(d.get(), &CardTextDraft::commitRequested);
    d->edit(lines(QStringLiteral("Seedx")));
    d->edit(lines(QStringLiteral("Seed")));
    clock->advance(1s);
    EXPECT_TRUE(spy.isEmpty());

    // A sync changed the note while the row lived: the row keeps showing its seed, but closing
    // it must not write the seed over the newer text.
    auto seeded = draft(QStringLiteral("Seed"), CardTextDraft::Follow::Never);
    QSignalSpy seededSpy(seeded.get(), &CardTextDraft::commitRequested);
    seeded->setStored(lines(QStringLiteral("Changed on the other device")));
    EXPECT_EQ(seeded->text(), QStringLiteral("Seed"));
    seeded->setFocused(true);
    seeded->setFocused(false);
    seeded.reset();
    EXPECT_TRUE(seededSpy.isEmpty());
}

TEST_F(CardTextDraftTest, ACardFollowsTheStoredTextUnlessTheFieldHasTheFocus) {
    auto d = draft(QStringLiteral("One"), CardTextDraft::Follow::StoredText);
    QSignalSpy spy(d.get(), &CardTextDraft::commitRequested);
    QSignalSpy replaced(d.get(), &CardTextDraft::textReplaced);
    d->setStored(lines(QStringLiteral("Two")));
    EXPECT_EQ(d->text(), QStringLiteral("Two"));
    EXPECT_EQ(replaced.size(), 1);

    d->setFocused(true);
    d->edit(lines(QStringLiteral("Two and mine")));
    d->setStored(lines(QStringLiteral("Three")));
    EXPECT_EQ(d->text(), QStringLiteral("Two and mine"));
    d->setFocused(false);
    EXPECT_EQ(commits(spy), QStringList{QStringLiteral("Two and mine")});

    // Focused but not typing: a newer stored text is not overwritten when the focus leaves.
    d->setStored(lines(QStringLiteral("Two and mine")));
    d->setFocused(true);
    d->setStored(lines(QStringLiteral("Four")));
    d->setFocused(false);
    EXPECT_EQ(spy.size(), 1);
}

} // namespace
