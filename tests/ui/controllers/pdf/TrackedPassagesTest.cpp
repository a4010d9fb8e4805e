#include "pdf/TrackedPassages.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Flat = QHash<TrackedAnchorKey, TrackedSource>;

Flat onPages(const TrackedPassages& set, qint64 first, qint64 last) {
    Flat seen;
    set.forEachOnPages(first, last, [&](const TrackedAnchorKey& key, const TrackedSource& source) {
        EXPECT_FALSE(seen.contains(key)) << "visited twice";
        seen.insert(key, source);
    });
    return seen;
}

Flat filtered(const Flat& all, qint64 first, qint64 last) {
    Flat kept;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it->pageIndex >= first && it->pageIndex <= last)
            kept.insert(it.key(), it.value());
    return kept;
}

// Passages put in, moved between pages and taken out at random, against a plain table of the same:
// the pages read back hold exactly the passages on them, the set equals one built afresh from the
// table (no empty page left behind), and the pages a change did not touch compare the same as in the
// copy taken before it, the others not when their passages differ.
TEST(TrackedPassagesTest, PagesReadBackWhatWasPutOnThemWhateverTheChanges) {
    // Far and negative page numbers (a peer's bad data) cost no more than near ones.
    const qint64 pages[] = {-3, 0, 1, 2, 5, 1'000'000'000'000};
    QList<TrackedAnchorKey> keys;
    for (int i = 0; i < 24; ++i)
        keys.append({TrackedAnchorKey::Role(i % 3), QUuid::createUuid(), i % 2});
    std::mt19937 random(7);
    const auto below = [&](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    };

    TrackedPassages set;
    Flat model;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const TrackedPassages before = set;
        const TrackedAnchorKey key = keys[below(int(keys.size()))];
        qint64 touched[2] = {pages[0] - 1, pages[0] - 1};
        if (const auto was = model.constFind(key); was != model.cend()) {
            touched[0] = was->pageIndex;
            // A removal named with another page than the passage's changes nothing.
            set.remove(key, was->pageIndex + 1);
            ASSERT_TRUE(set.isSharedWith(before));
            set.remove(key, was->pageIndex);
            model.remove(key);
        }
        if (below(3)) {
            const TrackedSource source{pages[below(int(std::size(pages)))],
                                       QRectF(below(100), below(700), 50, 12)};
            set.insert(key, source);
            model.insert(key, source);
            touched[1] = source.pageIndex;
        }
        ASSERT_EQ(set.size(), model.size());
        ASSERT_EQ(set.isEmpty(), model.isEmpty());
        ASSERT_EQ(set.all(), model);
        ASSERT_EQ(set, TrackedPassages(model));
        for (const qint64 page : pages) {
            ASSERT_EQ(onPages(set, page, page), filtered(model, page, page)) << "page " << page;
            const bool untouched = page != touched[0] && page != touched[1];
            if (untouched)
                EXPECT_TRUE(set.samePages(before, page, page)) << "page " << page;
            else if (filtered(model, page, page) != filtered(before.all(), page, page))
                EXPECT_FALSE(set.samePages(before, page, page)) << "page " << page;
        }
        ASSERT_EQ(onPages(set, 0, 5), filtered(model, 0, 5));
        ASSERT_EQ(onPages(set, 3, 4), Flat());
        ASSERT_EQ(onPages(set, -100, 2'000'000'000'000), model);
    }
}

} // namespace
