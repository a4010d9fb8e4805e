/*
 * Brings a document to a given paragraph version by matching paragraph ids. Each arriving
 * paragraph is mapped to its current block number, and the longest run whose numbers increase
 * stays. A ParagraphPatch then inserts the others, replaces kept blocks whose content differs, and
 * removes the rest. Cursor ends are recorded as paragraph id and offset before the patch and
 * mapped back afterwards. keeper.settle() runs before block numbers are read on each side of the
 * edits.
 */
#include "ShownText.h"

#include "LocalUndoStack.h"
#include "ParagraphIdKeeper.h"
#include "ParagraphPatch.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace {

// Which entries of `numbers` (-1: none) keep their order: the longest increasing run of them, the
// first such when several are as long.
std::vector<bool> inOrder(const std::vector<int>& numbers) {
    // This finds the longest increasing subsequence. tails[k] is the smallest last value of an
    // increasing run of length k+1, tailAt is its index, and parent links read the run back from
    // its end. Example: [2, 0, 1, -1, 3] keeps indices 1, 2 and 4.
    std::vector<int> tails, parent(numbers.size(), -1);
    std::vector<int> tailAt;
    for (int i = 0; i < int(numbers.size()); ++i) {
        if (numbers[size_t(i)] < 0)
            continue;
        const auto it = std::lower_bound(tails.begin(), tails.end(), numbers[size_t(i)]);
        const auto length = size_t(it - tails.begin());
        if (it == tails.end()) {
            tails.push_back(numbers[size_t(i)]);
            tailAt.push_back(i);
        } else {
            *it = numbers[size_t(i)];
            tailAt[length] = i;
        }
        parent[size_t(i)] = length > 0 ? tailAt[length - 1] : -1;
    }
    std::vector<bool> stays(numbers.size(), false);
    for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = parent[size_t(i)])
        stays[size_t(i)] = true;
    return stays;
}

// Where a cursor end is: a paragraph, a place in it, what it held, and the nearest paragraph before
// it that stays.
struct Place {
    ParagraphId id;
    int offset = 0;
    BlockContent held;
    ParagraphId before;
};

} // namespace

std::optional<QTextCursor> ShownText::show(QTextDocument& document, ParagraphIdKeeper& keeper,
                                           LocalUndoStack& history, const Version& version,
                                           const QTextCursor& cursor,
                                           const std::function<void(const std::function<void()>&)>& edit) {
    keeper.settle();
    const int count = keeper.paragraphCount();
    QHash<ParagraphId, int> numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.insert(keeper.idAt(i), i);

    // The arriving paragraphs with where each is now; those that keep their order stay where they
    // are, the others (new ones, and any that moved) are inserted.
    std::vector<int> now;
    now.reserve(size_t(std::max(version.count, 0)));
    for (int j = 0; j < version.count; ++j) {
        const ParagraphId id = version.idAt(j);
        now.push_back(id.isNull() ? -1 : numbers.value(id, -1));
    }
    const std::vector<bool> stays = inOrder(now);
    ParagraphPatch patch;
    std::vector<bool> kept(size_t(count), false);
    int after = -1;
    // after tracks the last staying block. Each other paragraph is inserted after it, or before
    // the first block when none has stayed yet.
    for (int j = 0; j < version.count; ++j) {
        if (!stays[size_t(j)]) {
            patch.insert(after, version.contentAt(j));
            continue;
        }
        after = now[size_t(j)];
        kept[size_t(after)] = true;
        // A paragraph out of order is not moved: the loop below removes its old block, and a new
        // one is inserted.
        if (!version.holds(j, history.contentAt(after)))
            patch.replace(after, history.contentAt(after), version.contentAt(j));
    }
    for (int i = 0; i < count; ++i)
        if (!kept[size_t(i)])
            patch.remove(i);
    if (patch.isEmpty())
        return std::nullopt;

    // These places are taken before the patch runs, while block numbers and held content still
    // describe the old document.
    const auto placeOf = [&](int position) {
        const QTextBlock block = document.findBlock(position);
        Place place{keeper.idAt(block.blockNumber()),
                    position - block.position(),
                    history.contentAt(block.blockNumber()),
                    {}};
        for (int i = block.blockNumber() - 1; i >= 0 && place.before.isNull(); --i)
            if (kept[size_t(i)])
                place.before = keeper.idAt(i);
        return place;
    };
    const Place caret = placeOf(cursor.position()), anchor = placeOf(cursor.anchor());

    const auto edits = [&] {
        // outside keeps the edits off the undo stack, and carrying lets the keeper keep the
        // identities carried by the inserted formats.
        history.outside([&] { keeper.carrying([&] { patch.apply(document); }); });
    };
    if (edit)
        edit(edits);
    else
        edits();
    keeper.settle();

    const auto positionOf = [&](const Place& place) {
        if (const int number = keeper.blockNumberOf(place.id); number >= 0) {
            const QTextBlock block = document.findBlockByNumber(number);
            const BlockContent& holds = history.contentAt(number);
            const BlockContent::Stretch changed = BlockContent::differing(place.held, holds);
            const int oldSize = int(place.held.text.size()), newSize = int(holds.text.size());
            int offset = place.offset;
            // Taking prefix and suffix as the lengths alike at each end, consider "abcdef"
            // becoming "abXYZef" (prefix 2, suffix 2). Offset 5, in the suffix, moves to 6; offset
            // 3, inside the change, goes to its end, 5; offset 1 stays.
            if (offset >= oldSize - changed.suffix && offset >= changed.prefix)
                offset += newSize - oldSize;
            else if (offset > changed.prefix)
                offset = newSize - changed.suffix;
            return block.position() + std::clamp(offset, 0, block.length() - 1);
        }
        if (const int number = keeper.blockNumberOf(place.before); number >= 0) {
            const QTextBlock block = document.findBlockByNumber(number);
            return block.position() + block.length() - 1;
        }
        return 0;
    };
    QTextCursor placed(&document);
    // Setting the anchor first, then the caret with KeepAnchor, keeps a selection's direction.
    placed.setPosition(positionOf(anchor));
    placed.setPosition(positionOf(caret), QTextCursor::KeepAnchor);
    return placed;
}
