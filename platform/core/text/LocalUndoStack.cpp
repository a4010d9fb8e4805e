/*
 * Keeps a snapshot of every block's content in step with the document and turns each change the
 * ParagraphIdKeeper reports into an undo step holding the paragraphs before and after it, unless
 * the change ran inside outside(). onChanged refreshes the snapshots first, then hands old and new
 * paragraphs to record, which either extends the current typing step or pushes a new one and trims
 * the history through bound. undo and redo pop steps and replay them through apply, which builds
 * one ParagraphPatch against the snapshots and runs it inside outside(), so the replay itself
 * never becomes a step.
 */
#include "LocalUndoStack.h"

#include "ParagraphPatch.h"

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <climits>

LocalUndoStack::LocalUndoStack(QTextDocument* document, ParagraphIdKeeper* keeper,
                               std::shared_ptr<Clock> clock)
    : QObject(document), m_document(document), m_keeper(keeper),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    // The keeper settles before any block is read; each block is then captured once, in order, so
    // m_contents holds one entry per block.
    keeper->settle();
    m_contents.reserve(size_t(document->blockCount()));
    for (int i = 0; i < document->blockCount(); ++i)
        m_contents.push_back(capture(i));
    connect(keeper, &ParagraphIdKeeper::changed, this, &LocalUndoStack::onChanged);
}

BlockContent LocalUndoStack::capture(int blockNumber) const {
    const QTextBlock block = m_document->findBlockByNumber(blockNumber);
    BlockContent content = BlockContent::of(block);
    // The keeper writes what it decided once the edit is over; the content holds it already.
    const ParagraphId id = m_keeper->idAt(blockNumber);
    // The property is written only when the block's stored identity differs, so the snapshot
    // compares and restores with the keeper's identity.
    if (ParagraphIds::of(block) != id)
        content.blockFormat.setProperty(ParagraphIds::kProperty, QString::fromLatin1(id.toHex()));
    return content;
}

void LocalUndoStack::caretMovedTo(int position) {
    // With typingEnd 42, a move to 40 closes the step; staying at 42 keeps it open.
    if (m_typing && !m_undo.empty() && m_undo.back().typingEnd != position)
        m_typing = false;
}

void LocalUndoStack::outside(const std::function<void()>& edits) {
    // A counter, not a flag: apply runs inside outside() while undo may itself be nested, and
    // edits stay outside until the outermost call returns.
    ++m_outside;
    m_typing = false;
    edits();
    --m_outside;
}

void LocalUndoStack::onChanged(const ParagraphIdKeeper::Change& change) {
    if (!m_document || !m_keeper)
        return;
    const int oldCount = int(change.before.size());
    // A change reaching past the snapshots means they no longer line up with the document: all
    // blocks are re-read and both histories dropped, as their steps refer to the old snapshots.
    if (change.first + oldCount > int(m_contents.size()) || change.first < 0) {
        m_contents.clear();
        for (int i = 0; i < m_document->blockCount(); ++i)
            m_contents.push_back(capture(i));
        m_undo.clear();
        m_redo.clear();
        Q_EMIT availabilityChanged();
        return;
    }
    QList<Paragraph> before, after;
    std::vector<BlockContent> now;
    // The old snapshots move into `before` since they are replaced below; the new ones are
    // captured once and copied into `after`.
    for (int i = 0; i < oldCount; ++i)
        before.append({change.before[i], std::move(m_contents[size_t(change.first + i)])});
    for (int j = 0; j < change.count; ++j) {
        now.push_back(capture(change.first + j));
        after.append({m_keeper->idAt(change.first + j), now.back()});
    }
    const auto from = m_contents.begin() + change.first;
    // With 1 old block and 2 new ones, the old entry is erased and both new ones inserted.
    if (oldCount == change.count) {
        std::move(now.begin(), now.end(), from);
    } else {
        m_contents.erase(from, from + oldCount);
        m_contents.insert(m_contents.begin() + change.first, std::make_move_iterator(now.begin()),
                          std::make_move_iterator(now.end()));
    }
    // Edits inside outside() still refresh the snapshots above, so later steps compare against the
    // merged text, but they record nothing.
    if (m_outside > 0) {
        m_typing = false;
        return;
    }
    record(change, std::move(before), std::move(after));
}

void LocalUndoStack::record(const ParagraphIdKeeper::Change& change, QList<Paragraph> before,
                            QList<Paragraph> after) {
    // A change leaving every paragraph with the same identity, letters and look (e.g. only a
    // property sameLook ignores) makes no step.
    const bool unchanged = std::equal(
        before.begin(), before.end(), after.begin(), after.end(),
        [](const Paragraph& a, const Paragraph& b) { return a.id == b.id && a.content == b.content; });
    if (unchanged)
        return;
    const QDateTime now = m_clock->now();
    // Exactly one of removed and added is nonzero: text typed over a selection is a step of its
    // own.
    const bool typing = before.size() == 1 && after.size() == 1 && before[0].id == after[0].id &&
                        (change.removed == 0) != (change.added == 0);
    const int typingEnd = change.position + change.added;
    if (typing && m_typing && !m_undo.empty()) {
        Step& last = m_undo.back();
        // Adding goes on only at the last typing end; removing goes on from there (Delete) or
        // ending there (Backspace): with typingEnd 10, a backspace removing 1 at position 9
        // continues.
        const bool goesOn = change.removed == 0 ? change.position == last.typingEnd
                                                : (change.position == last.typingEnd ||
                                                   change.position + change.removed == last.typingEnd);
        // Only the `after` side is replaced; size follows its text length, e.g. 12 to 13
        // characters adds 1.
        if (last.typingIn == after[0].id && goesOn && last.last.msecsTo(now) < kTypingPause.count()) {
            last.size += after[0].content.text.size() - last.after[0].content.text.size();
            last.after[0].content = std::move(after[0].content);
            last.typingEnd = typingEnd;
            last.last = now;
            m_redo.clear();
            bound();
            Q_EMIT availabilityChanged();
            return;
        }
    }
    const ParagraphId typedIn = typing ? after[0].id : ParagraphId{};
    // Both sides count: replacing a 10-character paragraph by a 12-character one holds 22.
    qsizetype size = 0;
    for (const QList<Paragraph>* side : {&before, &after})
        for (const Paragraph& p : *side)
            size += p.content.text.size();
    Step step{.before = std::move(before),
              .after = std::move(after),
              .precedingId = m_keeper->idAt(change.first - 1),
              .followingId = m_keeper->idAt(change.first + change.count),
              .typingIn = typedIn,
              .typingEnd = typingEnd,
              .last = now,
              .size = size};
    m_undo.push_back(std::move(step));
    m_typing = typing;
    m_redo.clear();
    bound();
    Q_EMIT availabilityChanged();
}

void LocalUndoStack::bound() {
    qsizetype held = 0;
    for (const Step& step : m_undo)
        held += step.size;
    for (const Step& step : m_redo)
        held += step.size;
    // The newest step always stays, however large; redo steps count toward the characters but are
    // not dropped here.
    while (m_undo.size() > 1 && (int(m_undo.size()) > kMaxSteps || held > kMaxCharacters)) {
        held -= m_undo.front().size;
        m_undo.pop_front();
    }
}

std::optional<int> LocalUndoStack::undo() {
    m_typing = false;
    std::optional<int> caret;
    // A step whose replay changes nothing still moves to the other stack, and the next is tried,
    // so steps overtaken by the other computer are passed over.
    while (!caret && !m_undo.empty()) {
        Step step = std::move(m_undo.back());
        m_undo.pop_back();
        caret = apply(step, step.after, step.before);
        m_redo.push_back(std::move(step));
    }
    Q_EMIT availabilityChanged();
    return caret;
}

std::optional<int> LocalUndoStack::redo() {
    m_typing = false;
    std::optional<int> caret;
    while (!caret && !m_redo.empty()) {
        Step step = std::move(m_redo.back());
        m_redo.pop_back();
        caret = apply(step, step.before, step.after);
        m_undo.push_back(std::move(step));
    }
    Q_EMIT availabilityChanged();
    return caret;
}

std::optional<int> LocalUndoStack::apply(const Step& step, const QList<Paragraph>& from,
                                         const QList<Paragraph>& to) {
    if (!m_document || !m_keeper)
        return std::nullopt;
    // Built once per replay so each identity is found by hash; a null or absent identity gives -1.
    QHash<ParagraphId, int> numbers;
    numbers.reserve(m_keeper->paragraphCount());
    for (int i = 0; i < m_keeper->paragraphCount(); ++i)
        numbers.insert(m_keeper->idAt(i), i);
    const auto numberOf = [&](ParagraphId id) {
        return id.isNull() ? -1 : numbers.value(id, -1);
    };
    QHash<ParagraphId, const BlockContent*> fromContent;
    for (const Paragraph& p : from)
        fromContent.insert(p.id, &p.content);

    ParagraphPatch patch;
    // Where the caret goes: in the first paragraph edited, after what it now holds.
    struct Caret {
        int block = INT_MAX;
        ParagraphId id;
        int offset = 0;
    } caret;
    // The lowest block number wins: a step touching blocks 5 and 3 puts the caret in 3.
    const auto caretAt = [&](int block, ParagraphId id, int offset) {
        if (block < caret.block)
            caret = {block, id, offset};
    };

    // Paragraphs the step changed: back to what they held, merged with what arrived since.
    for (const Paragraph& p : to) {
        // Only paragraphs on both sides of the step, still in the document, are rewritten here.
        const BlockContent* base = fromContent.value(p.id);
        const int number = numberOf(p.id);
        if (!base || number < 0)
            continue;
        const BlockContent& current = m_contents[size_t(number)];
        if (current == p.content)
            continue;
        // Unchanged since the step, the paragraph takes the target whole; otherwise merge combines
        // the reversal with the later change, and on a collision the paragraph keeps its current
        // text.
        std::optional<BlockContent> next =
            current == *base ? p.content : BlockContent::merge(*base, p.content, current);
        if (!next)
            continue;
        // The document's block format stays, so the block keeps its present identity properties.
        next->blockFormat = current.blockFormat;
        const BlockContent::Stretch stretch = BlockContent::differing(current, *next);
        // For "abcXYZ" whose last 3 characters are unchanged, the caret offset is 6 - 3 = 3.
        caretAt(number, p.id, int(next->text.size()) - stretch.suffix);
        patch.replace(number, current, std::move(*next));
    }
    // Paragraphs the step made: removed while they hold what it left in them.
    QSet<ParagraphId> toIds;
    for (const Paragraph& p : to)
        toIds.insert(p.id);
    for (const Paragraph& p : from) {
        const int number = numberOf(p.id);
        // Made by the step: removed only while it still equals what the step left; the caret goes
        // to the end of the paragraph before it.
        if (toIds.contains(p.id) || number < 0 || !(m_contents[size_t(number)] == p.content))
            continue;
        patch.remove(number);
        const ParagraphId previous = m_keeper->idAt(number - 1);
        caretAt(number - 1, previous,
                previous.isNull() ? 0 : int(m_contents[size_t(number - 1)].text.size()));
    }
    // Paragraphs the step removed: back after the paragraph that preceded them, where it is still
    // there; else before the one that followed; else at the end.
    int anchor = -2;
    // anchor is the block number brought-back paragraphs go after; -2 means not yet chosen, reset
    // whenever a paragraph of `to` is still present, so each run of missing paragraphs follows the
    // nearest one before it.
    for (qsizetype i = 0; i < to.size(); ++i) {
        const Paragraph& p = to[i];
        if (numberOf(p.id) >= 0) {
            anchor = -2;
            continue;
        }
        // A paragraph the step only changed that is now gone was removed elsewhere since, and
        // stays removed.
        if (fromContent.contains(p.id))
            continue;
        if (anchor == -2) {
            for (qsizetype k = i - 1; k >= 0 && anchor == -2; --k)
                if (const int number = numberOf(to[k].id); number >= 0)
                    anchor = number;
            if (anchor == -2 && numberOf(step.precedingId) >= 0)
                anchor = numberOf(step.precedingId);
            // Inserting after the block before the follower places it right before the follower.
            if (anchor == -2 && numberOf(step.followingId) >= 0)
                anchor = numberOf(step.followingId) - 1;
            if (anchor == -2)
                anchor = m_keeper->paragraphCount() - 1;
        }
        patch.insert(anchor, p.content);
        caretAt(anchor + 1, p.id, int(p.content.text.size()));
    }
    if (patch.isEmpty())
        return std::nullopt;

    // Running inside outside() lets the keeper's report of this patch refresh the snapshots
    // without recording a step.
    outside([&] { m_keeper->carrying([&] { patch.apply(*m_document); }); });
    // The caret's block is found again by identity, as the patch may shift numbers; without one it
    // falls to block 0, and the offset is clamped before the block's separator.
    const int number = caret.id.isNull() ? 0 : m_keeper->blockNumberOf(caret.id);
    const QTextBlock block = m_document->findBlockByNumber(std::max(number, 0));
    return block.position() + std::clamp(caret.offset, 0, block.length() - 1);
}
