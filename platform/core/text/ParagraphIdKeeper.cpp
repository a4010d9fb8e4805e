/*
 * Tracks one identity per block of a QTextDocument by following the document's change reports
 * instead of reading every block after each edit. onContentsChange sets the old paragraphs a
 * report covers against the blocks now there, decides each touched block's identity, updates the
 * per-block table and the held set, emits changed, and queues blocks whose format disagrees with
 * the decision. settle, run on contentsChanged once the edit is complete, writes the queued
 * identities into the formats. A report the table cannot explain falls back to rescan, which
 * rebuilds everything from the blocks.
 */
#include "ParagraphIdKeeper.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

// rescan takes the identities the blocks already carry, and settle writes the ones it had to make,
// before any edit arrives.
ParagraphIdKeeper::ParagraphIdKeeper(QTextDocument* document) : QObject(document), m_document(document) {
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &ParagraphIdKeeper::onContentsChange);
    connect(document, &QTextDocument::contentsChanged, this, &ParagraphIdKeeper::settle);
    rescan();
    settle();
}

// The previous flag is restored rather than cleared, so nested calls keep carrying until the
// outermost one returns.
void ParagraphIdKeeper::carrying(const std::function<void()>& edits) {
    const bool was = std::exchange(m_carrying, true);
    edits();
    m_carrying = was;
}

void ParagraphIdKeeper::insertParagraphBreak(QTextCursor& cursor) {
    // The new block copies the current block format, identity property included; onContentsChange
    // then decides which of the two halves keeps it.
    cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
}

ParagraphId ParagraphIdKeeper::idAt(int blockNumber) const {
    if (blockNumber < 0 || blockNumber >= int(m_paragraphs.size()))
        return {};
    return m_paragraphs[size_t(blockNumber)].id;
}

int ParagraphIdKeeper::blockNumberOf(ParagraphId id) const {
    // The set lookup turns away identities not held before the linear search through the table.
    if (id.isNull() || !holds(id))
        return -1;
    const auto it = std::find_if(m_paragraphs.begin(), m_paragraphs.end(),
                                 [id](const Paragraph& paragraph) { return paragraph.id == id; });
    return it == m_paragraphs.end() ? -1 : int(it - m_paragraphs.begin());
}

ParagraphId ParagraphIdKeeper::fresh() {
    ParagraphId id = ParagraphId::make();
    // Redraws until no held identity matches, so a new identity never repeats one in the table.
    while (m_held.contains(id.value))
        id = ParagraphId::make();
    return id;
}

void ParagraphIdKeeper::markForWriting(int blockNumber) {
    m_unwritten.push_back(blockNumber);
}

// Reports the whole document as one change: every old identity in before, the sum of old lengths
// as removed, the current lengths as added.
void ParagraphIdKeeper::rescan() {
    if (!m_document)
        return;
    Change change;
    change.first = 0;
    change.count = m_document->blockCount();
    for (const Paragraph& paragraph : m_paragraphs) {
        change.before.append(paragraph.id);
        change.removed += paragraph.length;
    }
    m_paragraphs.clear();
    m_paragraphs.reserve(size_t(change.count));
    m_held.clear();
    m_unwritten.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        ParagraphId id = ParagraphIds::of(block);
        // A missing identity, or one an earlier block already took (a copied block, or the second
        // half of a split), gets a fresh one, queued for settle to write.
        if (id.isNull() || m_held.contains(id.value)) {
            id = fresh();
            markForWriting(block.blockNumber());
        }
        m_held.insert(id.value);
        m_paragraphs.push_back({id, block.length()});
        change.added += block.length();
    }
    Q_EMIT changed(change);
}

void ParagraphIdKeeper::onContentsChange(int position, int removed, int added) {
    // Reports of settle's own writes change only formats whose identities the table already holds.
    if (m_writing || !m_document)
        return;
    const QTextDocument& document = *m_document;
    const auto blockAt = [&](int at) {
        const QTextBlock block = document.findBlock(at);
        return block.isValid() ? block : document.lastBlock();
    };
    const QTextBlock firstBlock = blockAt(position);
    const int first = firstBlock.blockNumber();
    // Blocks outside the change only shift, so the change in block count gives the old last block:
    // a Return splitting block 3 makes first 3, last 4 and one block more, so oldLast is 3.
    const int last = std::max(first, blockAt(position + added).blockNumber());
    const int oldLast = last - (document.blockCount() - int(m_paragraphs.size()));
    if (oldLast < first || oldLast >= int(m_paragraphs.size()))
        return rescan();
    const int oldCount = oldLast - first + 1, newCount = last - first + 1;

    // The blocks the change touched, and the paragraphs they replaced with where each began.
    std::vector<QTextBlock> blocks;
    blocks.reserve(size_t(newCount));
    qint64 newLength = 0;
    for (QTextBlock block = firstBlock; int(blocks.size()) < newCount; block = block.next()) {
        blocks.push_back(block);
        newLength += block.length();
    }
    Change change{
        .first = first, .count = newCount, .position = position, .removed = removed, .added = added};
    std::vector<int> oldStarts;
    oldStarts.reserve(size_t(oldCount));
    // Old starts are laid out from the first block's position, which the edit did not move, with
    // the old lengths. Typing two letters into a paragraph of length 5 gives new length 7, minus 2
    // added plus 0 removed: 5, so the report fits.
    int start = firstBlock.position();
    for (int i = first; i <= oldLast; ++i) {
        change.before.append(m_paragraphs[size_t(i)].id);
        oldStarts.push_back(start);
        start += m_paragraphs[size_t(i)].length;
    }
    // A report that does not describe an edit of these paragraphs (a new layout reports the whole
    // text as added): every identity is read again.
    if (newLength - added + removed != start - firstBlock.position())
        return rescan();

    // carried is what each block's format holds now (after a split, both halves carry the split
    // paragraph's identity); decided starts null for every block.
    std::vector<ParagraphId> decided(static_cast<size_t>(newCount)), carried(static_cast<size_t>(newCount));
    for (int j = 0; j < newCount; ++j)
        carried[size_t(j)] = ParagraphIds::of(blocks[size_t(j)]);
    QHash<ParagraphId, int> replaced;
    for (int i = 0; i < oldCount; ++i)
        replaced.insert(change.before[i], i);
    QSet<quint64> given;
    const auto give = [&](int j, ParagraphId id) {
        decided[size_t(j)] = id;
        given.insert(id.value);
    };

    if (oldCount == newCount && std::equal(carried.begin(), carried.end(), change.before.begin())) {
        // Typing inside one paragraph, or a change of look: every paragraph is where it was.
        decided = carried;
    } else {
        // A carried identity is taken only if this change replaced it or no other paragraph holds
        // it, and only by the first block carrying it.
        if (m_carrying) {
            for (int j = 0; j < newCount; ++j) {
                const ParagraphId id = carried[size_t(j)];
                if (!id.isNull() && !given.contains(id.value) && (replaced.contains(id) || !holds(id)))
                    give(j, id);
            }
        }
        // A paragraph's identity goes with its start (its first character, or its break when it is
        // empty): to the block that holds that start now, the first come where a join put several
        // into one. A paragraph whose start was deleted keeps its identity only in the block where
        // the deletion was, when no surviving paragraph claimed that block.
        const auto blockIndexAt = [&](int at) {
            // Clamping keeps a position at the edge of the change, such as the document's end, on
            // a touched block.
            return std::clamp(blockAt(at).blockNumber() - first, 0, newCount - 1);
        };
        std::vector<int> deletedStarts;
        for (int i = 0; i < oldCount; ++i) {
            const ParagraphId id = change.before[i];
            if (given.contains(id.value))
                continue;
            const int oldStart = oldStarts[size_t(i)];
            // A start inside the removed characters no longer exists; such paragraphs wait until
            // the surviving starts have claimed their blocks.
            if (oldStart >= position && oldStart < position + removed) {
                deletedStarts.push_back(i);
                continue;
            }
            // A start after the change moves by added minus removed. Return at a paragraph's very
            // start: removed 0, added 1, so its start moves into the second block and the new
            // empty block before it gets a fresh identity.
            const int j = blockIndexAt(oldStart < position ? oldStart : oldStart - removed + added);
            // The first paragraph to land in a block keeps it; a later one landing there, as in a
            // join, loses its identity.
            if (decided[size_t(j)].isNull())
                give(j, id);
        }
        for (const int i : deletedStarts) {
            // Every deleted start points at the block holding the change's position; only the
            // first still unclaimed identity takes it, and only if that block is free.
            const int j = blockIndexAt(position);
            if (decided[size_t(j)].isNull() && !given.contains(change.before[i].value))
                give(j, change.before[i]);
        }
        for (int j = 0; j < newCount; ++j) {
            if (decided[size_t(j)].isNull()) {
                ParagraphId id = fresh();
                // fresh avoids identities held before the change; this loop also avoids those
                // given in it.
                while (given.contains(id.value))
                    id = fresh();
                give(j, id);
            }
        }
    }

    // The blocks' table follows: those after the change are the old ones after it, moved.
    const int delta = newCount - oldCount;
    std::vector<int> unwritten;
    // Queued numbers before the change stay, those after shift by the change in block count; those
    // inside are dropped and queued again below only where needed.
    for (const int b : m_unwritten) {
        if (b < first)
            unwritten.push_back(b);
        else if (b > oldLast)
            unwritten.push_back(b + delta);
    }
    // Replaced identities leave the held set before the decided ones enter, so one kept across the
    // change stays held.
    for (const ParagraphId id : std::as_const(change.before))
        m_held.remove(id.value);
    std::vector<Paragraph> touched;
    touched.reserve(size_t(newCount));
    for (int j = 0; j < newCount; ++j) {
        touched.push_back({decided[size_t(j)], blocks[size_t(j)].length()});
        m_held.insert(decided[size_t(j)].value);
        // Only a block whose format does not hold the decided identity needs a write.
        if (carried[size_t(j)] != decided[size_t(j)])
            unwritten.push_back(first + j);
    }
    m_unwritten = std::move(unwritten);
    const auto from = m_paragraphs.begin() + first;
    // With an unchanged count the entries are overwritten in place; otherwise the old span is
    // swapped for the new one.
    if (delta == 0) {
        std::copy(touched.begin(), touched.end(), from);
    } else {
        m_paragraphs.erase(from, from + oldCount);
        m_paragraphs.insert(m_paragraphs.begin() + first, touched.begin(), touched.end());
    }
    Q_EMIT changed(change);
}

void ParagraphIdKeeper::settle() {
    if (m_writing || m_unwritten.empty() || !m_document)
        return;
    // Taken out, sorted and deduplicated so each block is written at most once.
    std::vector<int> unwritten = std::exchange(m_unwritten, {});
    std::sort(unwritten.begin(), unwritten.end());
    unwritten.erase(std::unique(unwritten.begin(), unwritten.end()), unwritten.end());
    // m_writing makes onContentsChange skip the format changes these writes report, and settle
    // return at once if contentsChanged reaches it meanwhile.
    m_writing = true;
    QTextCursor cursor(m_document);
    cursor.joinPreviousEditBlock();
    for (const int number : unwritten) {
        const QTextBlock block = m_document->findBlockByNumber(number);
        const ParagraphId id = idAt(number);
        // Skips blocks gone since they were queued, numbers past the table, and blocks already
        // holding the identity.
        if (!block.isValid() || id.isNull() || ParagraphIds::of(block) == id)
            continue;
        cursor.setPosition(block.position());
        ParagraphIds::set(cursor, id);
    }
    cursor.endEditBlock();
    m_writing = false;
}
