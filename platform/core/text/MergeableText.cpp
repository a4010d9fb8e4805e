#include "MergeableText.h"

#include "AlikeLines.h"
#include "ParagraphMatching.h"
#include "StableHash.h"

#include <QSet>
#include <algorithm>

namespace {

// The order of the revisions shown first: the one made knowing most, then by key; alike everywhere.
bool shownBefore(const ParagraphRevision& a, const ParagraphRevision& b) {
    const quint64 ta = a.version.total(), tb = b.version.total();
    return ta != tb ? ta > tb : a.key() > b.key();
}

// Revisions of a paragraph made over the version of a twin that a save made a paragraph of its own,
// knowing nothing of its leaving (that version edited, joined into or deleted elsewhere meanwhile), go
// on in that paragraph: the same edit made into the twin and into its paragraph shows once there, and
// an edit of it replaces both. The twin's version is the leaving's without its own writer. What such a
// revision was made over beside the twin's version (another version of the paragraph) stays replaced
// where it is. Adds the paragraphs changed to `touched`.
template <class Entries, class LeavingWriter>
void followLeftTwins(Entries& entries, QList<ParagraphId>& touched, LeavingWriter leavingWriter) {
    QSet<ParagraphId> check(touched.cbegin(), touched.cend());
    // Each pass carries revisions one step down a chain of twins made paragraphs; a damaged record
    // whose twins form a loop stops after as many passes as there are paragraphs.
    for (qsizetype pass = 0; pass <= entries.size(); ++pass) {
        QList<std::pair<ParagraphId, ParagraphId>> pairs; // (made of a twin, the paragraph it left)
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            if (!it->twinOf.isNull() && it->twinOf != it.key() &&
                (check.contains(it.key()) || check.contains(it->twinOf)) && entries.contains(it->twinOf))
                pairs.append({it.key(), it->twinOf});
        bool moved = false;
        for (const auto& [made, of] : std::as_const(pairs)) {
            auto& paragraph = entries[of];
            const VersionVector::Replica left = leavingWriter(made);
            const auto gone =
                std::find_if(paragraph.revisions.cbegin(), paragraph.revisions.cend(),
                             [&](const ParagraphRevision& r) { return r.deleted && r.writer == left; });
            if (gone == paragraph.revisions.cend())
                continue;
            VersionVector twin = gone->version;
            twin.set(left, 0);
            if (twin.isEmpty())
                continue;
            auto& own = entries[made];
            // Each goes on there once; here it leaves a deletion made knowing what it knew (no join),
            // so the versions it replaced here stay replaced, whichever of them arrived first.
            QList<ParagraphRevision> follow;
            bool changed = false;
            for (ParagraphRevision& r : paragraph.revisions) {
                if (r.version.of(left) != 0 || !twin.isWithin(r.version))
                    continue;
                const bool there = std::any_of(own.revisions.cbegin(), own.revisions.cend(),
                                               [&](const ParagraphRevision& o) {
                                                   return o.writer == r.writer && o.count() == r.count();
                                               });
                if (!there)
                    follow.append(r);
                ParagraphRevision stays{.version = r.version, .writer = r.writer, .deleted = true};
                if (r != stays) {
                    r = std::move(stays);
                    changed = true;
                }
            }
            if (follow.isEmpty() && !changed)
                continue;
            own.revisions.append(follow);
            touched.append(of);
            touched.append(made);
            check.insert(made);
            moved = true;
        }
        if (!moved)
            return;
    }
}

// The writers of the leavings of twins made paragraphs of their own. A leaving stays in the paragraph
// it left after an edit there replaced it: followLeftTwins() reads the twin's version from it, also
// for a version of the twin edited elsewhere that arrives later.
template <class Entries, class LeavingWriter>
QSet<VersionVector::Replica> leavingsOf(const Entries& entries, LeavingWriter leavingWriter) {
    QSet<VersionVector::Replica> out;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        if (!it->twinOf.isNull())
            out.insert(leavingWriter(it.key()));
    return out;
}

bool isLeaving(const ParagraphRevision& r, const QSet<VersionVector::Replica>& leavings) {
    return r.deleted && leavings.contains(r.writer);
}

// `entry` resolved by `resolve`, its leavings that a revision replaced kept (in the order of their keys,
// alike everywhere).
template <class Entry, class Resolve>
void resolveKeepingLeavings(Entry& entry, const QSet<VersionVector::Replica>& leavings, Resolve resolve) {
    QList<ParagraphRevision> kept;
    for (const ParagraphRevision& r : std::as_const(entry.revisions))
        if (isLeaving(r, leavings) && !kept.contains(r))
            kept.append(r);
    resolve(entry);
    std::sort(kept.begin(), kept.end(),
              [](const ParagraphRevision& a, const ParagraphRevision& b) { return a.key() < b.key(); });
    for (const ParagraphRevision& r : std::as_const(kept))
        if (!entry.revisions.contains(r))
            entry.revisions.append(r);
}

} // namespace

ParagraphId MergeableText::derivedId(quint64 seed, quint64 a, quint64 b) {
    quint64 value = StableHash().add(seed).add(a).add(b).value();
    if (value == 0)
        value = 1;
    return {value};
}

ParagraphId MergeableText::twinId(ParagraphId of, const ParagraphRevision& revision) {
    return derivedId(of.value, revision.key(), 1);
}

MergeableText MergeableText::made(const QList<Paragraph>& paragraphs, quint64 seed) {
    MergeableText text;
    ParagraphId previous;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        ParagraphId id = paragraphs[i].id;
        if (id.isNull() || text.m_entries.contains(id))
            id = derivedId(seed, quint64(i), 0);
        text.m_entries.insert(id,
                              Entry{.after = previous, .revisions = {{.content = paragraphs[i].content}}});
        previous = id;
    }
    text.resolveAll();
    return text;
}

qsizetype MergeableText::merge(const MergeableText& other) {
    if (&other == this)
        return 0;
    const QHash<ParagraphId, Twin> twinsBefore = m_twins;
    m_clock = m_clock.joined(other.m_clock);
    m_stamp = std::max(m_stamp, other.m_stamp);
    QList<ParagraphId> touched;
    for (auto it = other.m_entries.constBegin(); it != other.m_entries.constEnd(); ++it) {
        const auto mine = m_entries.find(it.key());
        if (mine == m_entries.end()) {
            m_entries.insert(it.key(), it.value());
            touched.append(it.key());
            continue;
        }
        Entry& entry = *mine;
        bool changed = false;
        // Where a paragraph was made is a fact that never changes; should two states disagree (a
        // damaged one), both take the same.
        const auto place = [](const Entry& e) {
            return std::tuple(e.after.value, e.stamp, e.twinOf.value);
        };
        if (place(it.value()) < place(entry)) {
            entry.after = it->after;
            entry.stamp = it->stamp;
            entry.twinOf = it->twinOf;
            changed = true;
        }
        for (const ParagraphRevision& r : it->revisions)
            if (!entry.revisions.contains(r)) {
                entry.revisions.append(r);
                changed = true;
            }
        if (changed)
            touched.append(it.key());
    }
    for (auto it = other.m_broughtBack.constBegin(); it != other.m_broughtBack.constEnd(); ++it)
        m_broughtBack.insert(it.key(), m_broughtBack.value(it.key(), it.value()));
    resolve(touched);
    qsizetype made = 0;
    for (auto it = m_twins.keyBegin(); it != m_twins.keyEnd(); ++it)
        made += !twinsBefore.contains(*it);
    return made;
}

ParagraphRevision MergeableText::revisionMade(Replica writer, const ParagraphContent& content) {
    const quint64 count = m_clock.of(writer) + 1;
    m_clock.set(writer, count);
    ParagraphRevision revision{.writer = writer, .content = content};
    revision.version.set(writer, count);
    return revision;
}

ParagraphRevision MergeableText::revisionOver(const Entry& entry, Replica writer, bool deleted,
                                              const ParagraphContent& content) {
    ParagraphRevision revision = revisionMade(writer, content);
    const quint64 count = revision.count();
    revision.version = entry.over;
    revision.version.set(writer, count);
    revision.deleted = deleted;
    if (deleted) {
        revision.content = {};
    } else if (entry.live) {
        revision.base = entry.over;
        revision.stretches = ParagraphStretch::changes(entry.shown, content, writer, count);
    }
    return revision;
}

MergeableText::Replica MergeableText::writerOver(ParagraphId id, const VersionVector& known,
                                                 const QList<ParagraphRevision>& kept, Replica writer) const {
    for (;;) {
        VersionVector made = known;
        made.set(writer, m_clock.of(writer) + 1);
        const bool counted = std::any_of(kept.begin(), kept.end(), [&](const ParagraphRevision& r) {
            return !r.version.isWithin(known) && r.version.isWithin(made);
        });
        if (!counted)
            return writer;
        writer = ownWriter(writer, id);
    }
}

MergeableText::Replica MergeableText::leavingWriter(ParagraphId twin) {
    return StableHash().add(twin.value).add(0x6c656674ull).value() | 1;
}

ParagraphRevision MergeableText::leaving(ParagraphId twin, const ParagraphRevision& shows) {
    ParagraphRevision gone{.version = shows.version, .deleted = true};
    gone.writer = leavingWriter(twin);
    gone.version.set(gone.writer, 1);
    m_clock = m_clock.joined(gone.version);
    return gone;
}

void MergeableText::twinLeaves(ParagraphId twin, ParagraphId of) {
    Entry& entry = m_entries[of];
    const ParagraphRevision shows = *m_twins.value(twin).shows;
    QList<ParagraphRevision> gone{leaving(twin, shows)};
    for (const auto& [key, r] : std::as_const(entry.alike))
        if (key == shows.key())
            gone.append(leaving(twinId(of, r), r));
    entry.revisions.append(gone);
}

MergeableText::Replica MergeableText::ownWriter(Replica writer, ParagraphId id) {
    return StableHash().add(writer).add(id.value).add(0x6f776e6572ull).value() | 1;
}

bool MergeableText::madeBy(const Entry& entry, ParagraphId id, const ParagraphRevision& r, Replica self) {
    for (qsizetype k = 0; k <= entry.revisions.size(); ++k, self = ownWriter(self, id))
        if (r.writer == self)
            return true;
    return false;
}

const ParagraphRevision* MergeableText::shownFrom(const Entry& entry, ParagraphId id, Replica self) {
    if (!entry.live)
        return nullptr;
    for (const ParagraphRevision& r : entry.revisions)
        if (!r.deleted && r.content == entry.shown && madeBy(entry, id, r, self))
            return &r;
    return nullptr;
}

qsizetype MergeableText::save(const QList<Paragraph>& from, const QList<Paragraph>& to, Replica writer,
                              const ParagraphIdSource& ids) {
    const QHash<ParagraphId, Twin> twinsBefore = m_twins;
    QHash<ParagraphId, const ParagraphContent*> before, after;
    for (const Paragraph& p : from)
        before.insert(p.id, &p.content);
    QSet<ParagraphId> back;  // held, not shown in `from`
    QSet<ParagraphId> fresh; // made by this save
    for (const Paragraph& p : to) {
        after.insert(p.id, &p.content);
        if (!before.contains(p.id) && m_entries.contains(p.id))
            back.insert(p.id);
    }
    QList<ParagraphId> touched;

    // Twins the editor showed: one it deleted goes; one it edited becomes a paragraph of its own. Either
    // way its version (with the same version made on another computer, shown as one) leaves the
    // paragraph it was a twin of, and only it: the other versions there are not made over again, so one
    // that another computer deleted at the same time stays deleted. One left as it was stays as it is: what
    // the other computer types into its version next still shows there.
    QHash<ParagraphId, QList<ParagraphRevision>> kept;
    for (const Paragraph& p : from) {
        const auto twin = m_twins.constFind(p.id);
        if (twin == m_twins.constEnd() || !twin->shows)
            continue;
        const ParagraphContent* edited = after.value(p.id);
        if (!edited) {
            twinLeaves(p.id, twin->of);
            touched.append(twin->of);
        } else if (*edited == p.content) {
            kept[twin->of].append(*twin->shows);
        } else if (!m_entries.contains(p.id)) {
            Entry entry{.after = twin->of, .twinOf = twin->of, .revisions = {*twin->shows}};
            resolveEntry(entry);
            m_entries.insert(p.id, std::move(entry));
            twinLeaves(p.id, twin->of);
            touched.append(twin->of);
        }
    }
    // The paragraphs they leave, without them: what this edit makes there is made over their leaving.
    for (const ParagraphId& id : std::as_const(touched))
        resolveEntry(m_entries[id]);
    const QSet<Replica> leavings = leavingsOf(m_entries, &MergeableText::leavingWriter);

    // The paragraph of `from` last kept, before the one deleted: when it changed and now holds the
    // deleted one's text, that text went on there (a join).
    const Paragraph* keptBefore = nullptr;
    const auto carried = [&](const Paragraph& p) {
        const ParagraphContent* now = keptBefore ? after.value(keptBefore->id) : nullptr;
        return now && !p.content.text.isEmpty() && *now != keptBefore->content &&
               now->text.contains(p.content.text);
    };
    for (const Paragraph& p : from) {
        if (after.contains(p.id)) {
            keptBefore = &p;
            continue;
        }
        const auto it = m_entries.find(p.id);
        // Changed by a merge since the editor showed it: the edit of the other computer stays.
        if (it == m_entries.end() || !it->live || it->shown != p.content)
            continue;
        it->revisions.removeIf(
            [&](const ParagraphRevision& r) { return !it->twins.contains(r) && !isLeaving(r, leavings); });
        const Replica by = writerOver(p.id, it->over, kept.value(p.id), writer);
        ParagraphRevision gone = revisionOver(*it, by, true, {});
        if (carried(p)) {
            gone.base = it->over;
            // Gone on whole as the text of the paragraph before (joined into an empty one): the same
            // text made there elsewhere meanwhile shows there already.
            if (*after.value(keptBefore->id) == p.content)
                gone.stretches = ParagraphStretch::changes(it->shown, {}, by, gone.count());
        }
        it->revisions.append(std::move(gone));
        touched.append(p.id);
    }

    // The paragraphs twins left, by the writer of their leaving (in the versions of what was made there
    // since): an undo that brings a twin back brings back a second version of the paragraph it left.
    std::optional<QHash<Replica, ParagraphId>> left;
    const auto twinLeft = [&](ParagraphId id) -> ParagraphId {
        if (m_clock.of(leavingWriter(id)) == 0)
            return {};
        if (!left) {
            left.emplace();
            for (auto e = m_entries.constBegin(); e != m_entries.constEnd(); ++e)
                for (const ParagraphRevision& r : e->revisions)
                    for (const auto& [replica, count] : r.version.entries())
                        left->insert(replica, e.key());
        }
        return left->value(leavingWriter(id));
    };
    // What is typed right after a paragraph whose first follower is a twin made a paragraph of its own,
    // no longer shown, is typed after the last paragraph no longer shown that follows: twins come first
    // among what follows a paragraph, so typed after the paragraph itself it would stand after all
    // that was typed after the twin.
    const auto typedAfter = [&](ParagraphId id) {
        const qsizetype i = m_sequence.indexOf(id);
        if (i < 0 || i + 1 >= m_sequence.size() || after.contains(m_sequence[i + 1]))
            return id;
        const auto next = m_entries.constFind(m_sequence[i + 1]);
        if (next == m_entries.constEnd() || next->twinOf != id || next->after != id)
            return id;
        ParagraphId last = id;
        for (qsizetype j = i + 1; j < m_sequence.size() && !after.contains(m_sequence[j]); ++j)
            last = m_sequence[j];
        return last;
    };
    ParagraphId previous;
    bool previousKept = false; // `previous` is a paragraph this save keeps, not a twin's nor a new one
    for (const Paragraph& p : to) {
        const auto it = m_entries.find(p.id);
        if (const auto twin = m_twins.constFind(p.id); it == m_entries.end() && twin != m_twins.constEnd()) {
            // A twin left as it was: what is typed after it goes after the paragraph it is a twin of,
            // where it shows.
            previous = twin->of;
            previousKept = false;
            continue;
        }
        if (it == m_entries.end()) {
            m_entries.insert(p.id, Entry{.after = previousKept ? typedAfter(previous) : previous,
                                         .stamp = ++m_stamp,
                                         .twinOf = twinLeft(p.id),
                                         .revisions = {revisionMade(writer, p.content)}});
            touched.append(p.id);
            fresh.insert(p.id);
            previous = p.id;
            previousKept = false;
            continue;
        }
        previous = p.id;
        previousKept = true;
        Entry& entry = *it;
        const ParagraphContent* was = before.value(p.id);
        const bool unchanged = (entry.live && entry.shown == p.content) || (was && *was == p.content);
        if (unchanged)
            continue;
        touched.append(p.id);
        ParagraphContent content = p.content;
        if (entry.live && was && entry.shown != *was) {
            // A merge changed it since the editor showed it: both changes in it, or this one made
            // knowing nothing of the other, which then shows beside it.
            if (std::optional<ParagraphContent> both = mergeInside(*was, p.content, entry.shown)) {
                content = std::move(*both);
            } else {
                entry.revisions.append(
                    revisionMade(writerOver(p.id, {}, kept.value(p.id), writer), p.content));
                continue;
            }
        }
        entry.revisions.removeIf(
            [&](const ParagraphRevision& r) { return !entry.twins.contains(r) && !isLeaving(r, leavings); });
        const Replica by = writerOver(p.id, entry.over, kept.value(p.id), writer);
        entry.revisions.append(revisionOver(entry, by, false, content));
    }
    resolve(touched);
    const auto twinsMade = [&] {
        qsizetype made = 0;
        for (auto it = m_twins.keyBegin(); it != m_twins.keyEnd(); ++it)
            made += !twinsBefore.contains(*it);
        return made;
    };

    // A paragraph the editor shows elsewhere than where it was made (moved with its identity) is
    // deleted there and made anew where it stands.
    QHash<ParagraphId, qsizetype> place;
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        place.insert(m_shown[i].id, i);
    // One the editor did not show before (an undo brings it back) takes the place where it was made,
    // so that what others typed next to it meanwhile keeps its place too. One made by this save stands
    // where it was typed, after the versions kept of the paragraph before it (versions stay together):
    // it moves nothing, as a version moved away from its paragraph would lose what was done to it.
    const auto held = [&](const Paragraph& p) {
        return place.contains(p.id) && m_entries.contains(p.id);
    };
    const auto placed = [&](const Paragraph& p) {
        return back.contains(p.id) || fresh.contains(p.id);
    };
    QList<int> order;
    for (const Paragraph& p : to)
        if (held(p) && !placed(p))
            order.append(int(place.value(p.id)));
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == order)
        return twinsMade();
    const QList<qsizetype> inPlace = ParagraphMatching::matching(order, sorted);
    touched.clear();
    previous = {};
    qsizetype i = 0;
    for (const Paragraph& p : to) {
        if (!held(p))
            continue;
        if (placed(p) || inPlace[i++] >= 0) {
            previous = p.id;
            continue;
        }
        Entry& moved = m_entries[p.id];
        moved.revisions = {revisionOver(moved, writer, true, {})};
        const ParagraphId made = ids.next();
        m_entries.insert(
            made,
            Entry{.after = previous, .stamp = ++m_stamp, .revisions = {revisionMade(writer, p.content)}});
        touched.append(p.id);
        touched.append(made);
        previous = made;
    }
    resolve(touched);
    return twinsMade();
}

void MergeableText::resolve(const QList<ParagraphId>& touched) {
    QList<ParagraphId> all = touched;
    followLeftTwins(m_entries, all, &MergeableText::leavingWriter);
    const QSet<Replica> leavings = leavingsOf(m_entries, &MergeableText::leavingWriter);
    for (const ParagraphId& id : std::as_const(all))
        if (const auto it = m_entries.find(id); it != m_entries.end())
            resolveKeepingLeavings(*it, leavings, [this](Entry& entry) { resolveEntry(entry); });
    order();
    dropTombstones();
}

void MergeableText::resolveAll() {
    resolve(m_entries.keys());
}

void MergeableText::resolveEntry(Entry& entry) {
    // Revisions replaced by one made over them go; each stays once.
    const QList<ParagraphRevision> revisions = std::move(entry.revisions);
    QList<ParagraphRevision> current;
    for (const ParagraphRevision& r : revisions) {
        if (current.contains(r))
            continue;
        const bool replaced =
            std::any_of(revisions.begin(), revisions.end(), [&](const ParagraphRevision& o) {
                return r.version.compare(o.version) == VersionVector::Order::Before;
            });
        if (!replaced)
            current.append(r);
    }
    std::sort(current.begin(), current.end(), shownBefore);
    entry.revisions = current;

    // Joins that carried the text into another paragraph while the revisions here were made. Where the
    // text became that paragraph's whole text, a version that reads as it, made without knowing it (the
    // same edit made on two computers), shows there already; one made knowing it (changed and changed
    // back) is a version of its own.
    QList<const ParagraphRevision*> carried;
    for (const ParagraphRevision& r : std::as_const(current))
        if (r.deleted && r.base)
            carried.append(&r);
    const auto showsThere = [&](const ParagraphRevision& r) {
        return std::any_of(carried.begin(), carried.end(), [&](const ParagraphRevision* join) {
            return !join->stretches.isEmpty() && !join->base->isWithin(r.version) &&
                   join->baseContent() == r.content;
        });
    };
    // The first live revision, with those that combine with it inside the paragraph; the others show
    // as twins.
    std::optional<CombinedRevisions> combined;
    entry.twins.clear();
    entry.over = {};
    for (const ParagraphRevision& r : std::as_const(current)) {
        if (!r.deleted && !showsThere(r)) {
            if (!combined) {
                combined = CombinedRevisions::of(r);
            } else if (std::optional<CombinedRevisions> more = combined->with(r)) {
                combined = std::move(more);
            } else {
                entry.twins.append(r);
                continue;
            }
        }
        entry.over = entry.over.joined(r.version);
    }
    entry.live = combined.has_value();
    entry.shown = combined ? combined->text : ParagraphContent();
    // A version that reads as the paragraph or as another twin is not shown again (two computers that
    // made the same edit); the paragraph as shown is made over it too, and one that reads as a twin
    // leaves with that twin.
    QList<ParagraphRevision> twins;
    entry.alike.clear();
    for (const ParagraphRevision& r : std::as_const(entry.twins)) {
        const auto same = std::find_if(twins.cbegin(), twins.cend(),
                                       [&](const ParagraphRevision& t) { return t.content == r.content; });
        if (same != twins.cend())
            entry.alike.append({same->key(), r});
        if (r.content == entry.shown || same != twins.cend())
            entry.over = entry.over.joined(r.version);
        else
            twins.append(r);
    }
    entry.twins = std::move(twins);
    entry.carried = entry.live && !carried.isEmpty();
}

void MergeableText::order() {
    // Children by the paragraph they were typed after: twins first (by identity), then the newest.
    m_twins.clear();
    QHash<ParagraphId, QList<ParagraphId>> children;
    children.reserve(m_entries.size());
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const ParagraphId parent =
            it->after.isNull() || m_entries.contains(it->after) ? it->after : ParagraphId{};
        children[parent].append(it.key());
        if (!it->twinOf.isNull() && it->live)
            m_twins.insert(it.key(), {it->twinOf, std::nullopt});
        for (const ParagraphRevision& r : it->twins) {
            const ParagraphId twin = twinId(it.key(), r);
            if (m_entries.contains(twin) || m_twins.contains(twin))
                continue;
            m_twins.insert(twin, {it.key(), r});
            children[it.key()].append(twin);
        }
    }
    const auto isTwin = [this](ParagraphId id, ParagraphId of) {
        const auto twin = m_twins.constFind(id);
        if (twin != m_twins.constEnd())
            return twin->of == of;
        const auto entry = m_entries.constFind(id);
        return entry != m_entries.constEnd() && entry->twinOf == of && !of.isNull();
    };
    for (auto it = children.begin(); it != children.end(); ++it) {
        // (not a twin of the parent, newest first) as one key per child
        QList<std::tuple<bool, quint64, quint64, ParagraphId>> keyed;
        keyed.reserve(it->size());
        for (const ParagraphId& id : std::as_const(*it)) {
            const bool twin = isTwin(id, it.key());
            const auto entry = m_entries.constFind(id);
            const quint64 stamp = entry != m_entries.constEnd() ? entry->stamp : 0;
            keyed.append({!twin, twin ? 0 : ~stamp, twin ? id.value : ~id.value, id});
        }
        std::sort(keyed.begin(), keyed.end());
        for (qsizetype k = 0; k < keyed.size(); ++k)
            (*it)[k] = std::get<3>(keyed[k]);
    }

    m_shown.clear();
    m_sequence.clear();
    m_sequence.reserve(m_entries.size());
    QSet<ParagraphId> visited;
    visited.reserve(m_entries.size());
    QList<ParagraphId> stack;
    const auto walk = [&](ParagraphId from) {
        stack.append(from);
        while (!stack.isEmpty()) {
            const ParagraphId id = stack.takeLast();
            if (!id.isNull()) {
                if (visited.contains(id))
                    continue;
                visited.insert(id);
                const auto entry = m_entries.constFind(id);
                if (entry == m_entries.constEnd()) {
                    m_shown.append({id, m_twins.value(id).shows->content});
                    continue;
                }
                m_sequence.append(id);
                if (entry->live)
                    m_shown.append({id, entry->shown});
            }
            const auto kids = children.constFind(id);
            if (kids != children.constEnd())
                for (auto k = kids->crbegin(); k != kids->crend(); ++k)
                    stack.append(*k);
        }
    };
    walk({});
    // Paragraphs that no chain from the start reaches (only a damaged record can hold such) go last.
    if (m_sequence.size() < m_entries.size()) {
        QList<std::pair<quint64, ParagraphId>> rest;
        for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
            if (!visited.contains(it.key()))
                rest.append({it->stamp, it.key()});
        std::sort(rest.begin(), rest.end());
        for (const auto& [stamp, id] : std::as_const(rest))
            walk(id);
    }
    // A paragraph edited while its text went on in another shows as a second version of the paragraph
    // before it.
    ParagraphId before;
    for (const Paragraph& p : std::as_const(m_shown)) {
        const auto entry = m_entries.constFind(p.id);
        if (entry != m_entries.constEnd() && entry->carried && !m_twins.contains(p.id))
            m_twins.insert(p.id, {before, std::nullopt});
        else if (!m_twins.contains(p.id))
            before = p.id;
    }
}

void MergeableText::dropTombstones() {
    const qsizetype tombstones =
        std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry& e) { return !e.live; });
    const qsizetype allowed = 2 * m_shown.size() + kSpareTombstones;
    if (tombstones <= allowed)
        return;
    QSet<ParagraphId> followed;
    for (const Entry& e : std::as_const(m_entries)) {
        followed.insert(e.after);
        followed.insert(e.twinOf);
    }
    QList<std::pair<quint64, ParagraphId>> leaves;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        if (!it->live && !followed.contains(it.key()))
            leaves.append({it->stamp, it.key()});
    std::sort(leaves.begin(), leaves.end());
    for (qsizetype i = 0; i < leaves.size() && i < tombstones - allowed; ++i)
        m_entries.remove(leaves[i].second);
    m_sequence.removeIf([this](const ParagraphId& id) { return !m_entries.contains(id); });
}

MergeableText::Guess MergeableText::guessed(const QList<ParagraphContent>& text, const MergeableText* server,
                                            const MergeableText& local, const QList<MergeableText>& own,
                                            Replica self, quint64 seed, quint64 arrival,
                                            const QList<MergeableText>& earlier, quint64 generation) {
    Guess guess{server ? *server : MergeableText()};
    MergeableText& out = guess.text;
    const Replica writer = StableHash().add(seed).add(arrival).add(0x67756573736564ull).value() | 1;
    out.m_clock.set(writer, 1);
    // What a paragraph's facts know: its base and every revision it holds.
    const auto knownOf = [](const Entry& entry) {
        VersionVector known = entry.over;
        for (const ParagraphRevision& r : entry.revisions)
            known = known.joined(r.version);
        return known;
    };
    const auto revisionOf = [&](const Entry& entry, bool deleted, const ParagraphContent& content) {
        ParagraphRevision revision{.version = knownOf(entry), .writer = writer, .deleted = deleted};
        if (!deleted) {
            revision.content = content;
            if (entry.live) {
                revision.base = revision.version;
                revision.stretches = {ParagraphStretch::between(entry.shown, content, writer, 1)};
            }
        }
        revision.version.set(writer, 1);
        return revision;
    };

    // Without what it changed, a revision is merged inside the paragraph with none made at the same time.
    const auto apart = [](ParagraphRevision revision) {
        revision.base.reset();
        revision.stretches.clear();
        return revision;
    };

    // A paragraph the text changed or lacks: its revisions replaced by the text's writer's, its leavings
    // kept (as a save keeps them), so that what is made later over a twin it left still follows it.
    const QSet<Replica> leavings = leavingsOf(out.m_entries, &MergeableText::leavingWriter);
    const auto replaceKeepingLeavings = [&](Entry& entry, ParagraphRevision revision) {
        entry.revisions.removeIf([&](const ParagraphRevision& r) { return !isLeaving(r, leavings); });
        entry.revisions.append(std::move(revision));
    };

    // The server's paragraphs the text holds unchanged keep their identity.
    QList<Paragraph> shown;
    for (const Paragraph& p : std::as_const(out.m_shown))
        if (out.m_entries.contains(p.id))
            shown.append(p);
    QHash<quint64, int> numbers;
    const auto number = [&](const ParagraphContent& c) {
        const quint64 sum = c.checksum();
        return *numbers.insert(sum, numbers.value(sum, int(numbers.size())));
    };
    QList<int> shownNumbers, textNumbers;
    for (const Paragraph& p : std::as_const(shown))
        shownNumbers.append(number(p.content));
    for (const ParagraphContent& c : text)
        textNumbers.append(number(c));
    const QList<qsizetype> matched = ParagraphMatching::matching(textNumbers, shownNumbers);
    QList<ParagraphId> ids(text.size());
    QList<bool> taken(shown.size(), false);
    for (qsizetype i = 0; i < text.size(); ++i)
        if (matched[i] >= 0) {
            ids[i] = shown[matched[i]].id;
            taken[matched[i]] = true;
        }
    // Paragraphs this computer wrote and shows: a text's writer may never have seen them.
    const auto ownHere = [&](ParagraphId id) {
        const auto mine = local.m_entries.constFind(id);
        return mine != local.m_entries.constEnd() && mine->live &&
               std::any_of(mine->revisions.begin(), mine->revisions.end(), [&](const ParagraphRevision& r) {
                   return !r.deleted && madeBy(*mine, id, r, self);
               });
    };
    // One of those the text holds unchanged in another order (computers guess orders apart): when it
    // is here as the server held it, it moves to the text's place as a new one, as others' do, so that
    // every computer comes to the order of the last text pushed; one changed here since stays the same
    // paragraph where it is (a new one beside it would be a second version of it).
    // The new one stays this computer's own here: a later text that lacks it may have been written
    // without ever seeing it, as much as before the move.
    QList<bool> moved(shown.size(), false);
    QSet<ParagraphId> movedIds;
    QList<bool> movedHere(text.size(), false);
    QHash<int, QList<qsizetype>> shownByNumber;
    for (qsizetype k = 0; k < shown.size(); ++k)
        shownByNumber[shownNumbers[k]].append(k);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ids[i].isNull())
            continue;
        for (const qsizetype k : shownByNumber.value(textNumbers[i])) {
            if (taken[k] || !(shown[k].content == text[i]) || !ownHere(shown[k].id))
                continue;
            taken[k] = true;
            if (local.m_entries.value(shown[k].id).shown == text[i]) {
                moved[k] = true;
                movedIds.insert(shown[k].id);
                movedHere[i] = true;
            } else {
                ids[i] = shown[k].id;
            }
            break;
        }
    }

    // A paragraph the server's text shows as this computer last wrote it, where that writing brought
    // back what an earlier text of the server showed (an undo): the text's writer may have read it
    // there, never having seen this computer's, so a change it made is made over that earlier text
    // and both versions stay (said so) rather than this computer's being taken as replaced.
    QHash<ParagraphId, Entry> broughtBack;
    const auto readEarlier = [&](ParagraphId id, const Entry& entry) -> const Entry* {
        const ParagraphRevision* mine = shownFrom(entry, id, self);
        if (!mine)
            return nullptr;
        for (qsizetype k = earlier.size() - 1; k >= 0; --k) {
            const auto was = earlier[k].m_entries.constFind(id);
            if (was == earlier[k].m_entries.constEnd() || !was->live || !(was->shown == entry.shown))
                continue;
            if (mine->version.isWithin(knownOf(*was)))
                continue;
            guess.twoVersions = true;
            guess.answer = true;
            return &*was;
        }
        // That earlier text is no longer known, the record that held it lost since, but the writing was
        // known here to bring it back when it was made. (Where that record is kept, its earlier texts
        // tell: one that no longer holds that text has seen later ones.)
        const auto back = local.m_broughtBack.constFind(id);
        if (back == local.m_broughtBack.constEnd() || back->key != mine->key() ||
            back->generation == generation)
            return nullptr;
        guess.twoVersions = true;
        guess.answer = true;
        return &*broughtBack.insert(id, Entry{.live = true, .shown = entry.shown, .over = back->over});
    };

    // A paragraph the server's text shows as this computer last wrote it, that the text shows changed
    // from what that writing was made over but keeping none of that writing: a higher version proves
    // nothing, its writer most likely changed the line as it was without having seen this computer's
    // change (one who had would have written on it). That change is made over the same text, as a
    // computer that never saw this one's makes it, so the two are merged where apart, else both versions
    // stay (said so), and answered. Where the paragraph shows a second version beside this computer's
    // that the line keeps whole and typed on, the line was written on that one, and replaces it alone.
    const auto madeOverMine = [&](ParagraphId id, const Entry& entry,
                                  const ParagraphContent& line) -> std::optional<ParagraphRevision> {
        const ParagraphRevision* mine = shownFrom(entry, id, self);
        if (!mine || !mine->base || mine->stretches.isEmpty())
            return std::nullopt;
        const std::optional<ParagraphContent> base = mine->baseContent();
        if (!base || *base == mine->content || line == *base || !line.sharesMostWordsWith(*base))
            return std::nullopt;
        const auto keepsAll = [&](const QList<ParagraphStretch>& changes) {
            return std::all_of(changes.begin(), changes.end(), [&](const ParagraphStretch& s) {
                return !s.now.text.isEmpty() && line.text.contains(s.now.text);
            });
        };
        if (std::any_of(mine->stretches.begin(), mine->stretches.end(), [&](const ParagraphStretch& s) {
                return s.now.text.isEmpty() || line.text.contains(s.now.text);
            }))
            return std::nullopt;
        const auto typedOn =
            std::find_if(entry.twins.begin(), entry.twins.end(), [&](const ParagraphRevision& t) {
                return t.base && !t.stretches.isEmpty() && t.content != line &&
                       line.sharesMostWordsWith(t.content) && keepsAll(t.stretches);
            });
        const bool onTwin = typedOn != entry.twins.end();
        const VersionVector over = onTwin ? typedOn->version : *mine->base;
        ParagraphRevision revision{.version = over, .writer = writer, .content = line, .base = over};
        revision.version.set(writer, 1);
        revision.stretches = {ParagraphStretch::between(onTwin ? typedOn->content : *base, line, writer, 1)};
        guess.twoVersions = true;
        guess.answer = true;
        return revision;
    };

    QList<ParagraphId> touched;
    // A paragraph the server's text shows as this computer last wrote it, that the text shows as an earlier
    // text of the server showed it before that writing, or as that writing was made over: the text's writer
    // had most likely not seen that version (only this computer's undo takes it back; a writer that brought
    // the earlier text back by undoing its own deletion of the line, or typed it again, is not told apart).
    // The text left the paragraph as it was: it is not read as changed into another of the text's paragraphs
    // that resembles it, and this computer's version stays, answered. Such paragraphs, with what the earlier
    // texts showed of each, found once (not per line of a long text).
    QList<std::pair<qsizetype, QList<ParagraphContent>>> writtenSince;
    for (qsizetype k = 0; k < shown.size(); ++k) {
        const ParagraphRevision* mine =
            taken[k] ? nullptr : shownFrom(out.m_entries[shown[k].id], shown[k].id, self);
        if (!mine)
            continue;
        // What this writing was made over tells the same where the record no longer holds that text (it
        // keeps the last few, and a line's earlier text fades from it as texts arrive).
        QList<ParagraphContent> before;
        if (const std::optional<ParagraphContent> base = mine->baseContent(); base && *base != mine->content)
            before.append(*base);
        for (const MergeableText& e : earlier)
            if (const auto was = e.m_entries.constFind(shown[k].id);
                was != e.m_entries.constEnd() && was->live && !mine->version.isWithin(knownOf(*was)))
                before.append(was->shown);
        if (!before.isEmpty())
            writtenSince.append({k, std::move(before)});
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        for (const auto& [k, before] : std::as_const(writtenSince)) {
            if (!ids[i].isNull())
                break;
            if (taken[k] || shown[k].content == text[i] || !before.contains(text[i]))
                continue;
            ids[i] = shown[k].id;
            taken[k] = true;
            guess.answer = true;
        }

    // Between two such paragraphs, one of the server's that the text changed (most of it kept at its
    // ends, in whole words where both changed a stretch) takes the text's in its place; the others it lacks
    // are deleted by the text's writer, unless this computer wrote them (then both stay: what the text's
    // writer knew of them is not known).
    // That change is a guess (a line joined into it, or a new line that happens to share its ends, read
    // the same): where this computer holds a version of the paragraph the server's text does not, the
    // guessed change carries no base, so it stays beside that version (both said) rather than being
    // merged with it inside the paragraph into a text nobody typed.
    const auto changedHere = [&](ParagraphId id, const Entry& entry) {
        const auto mine = local.m_entries.constFind(id);
        if (mine == local.m_entries.constEnd())
            return false;
        const VersionVector known = knownOf(entry);
        return std::any_of(mine->revisions.begin(), mine->revisions.end(), [&](const ParagraphRevision& r) {
            return !r.deleted && !r.version.isWithin(known);
        });
    };
    qsizetype gapStart = 0; // the first of the server's paragraphs after the last one kept
    const AlikeLines shownAlike([&] {
        QList<const ParagraphContent*> contents;
        for (const Paragraph& p : std::as_const(shown))
            contents.append(&p.content);
        return contents;
    }());
    for (qsizetype i = 0; i <= text.size(); ++i) {
        QList<qsizetype> gap;
        for (; i < text.size() && matched[i] < 0; ++i)
            gap.append(i);
        const qsizetype gapEnd = i < text.size() ? matched[i] : shown.size();
        qsizetype from = gapStart;
        for (const qsizetype j : std::as_const(gap)) {
            if (!ids[j].isNull() || from >= gapEnd)
                continue;
            // Lines that share most in whole words share most (the index's test) too.
            const std::optional<qsizetype> k = shownAlike.first(text[j], from, gapEnd, [&](qsizetype k) {
                return !taken[k] && shown[k].content.sharesMostWordsWith(text[j]);
            });
            if (!k)
                continue;
            Entry& entry = out.m_entries[shown[*k].id];
            if (const Entry* was = readEarlier(shown[*k].id, entry))
                entry.revisions.append(revisionOf(*was, false, text[j]));
            else if (std::optional<ParagraphRevision> over = madeOverMine(shown[*k].id, entry, text[j]))
                entry.revisions.append(std::move(*over));
            else {
                // Its writer changed the version shown first, not the second versions shown beside it:
                // those are left to the loops below (kept where the text shows them beside the line,
                // else leaving unless written here), not replaced by this change.
                const QList<ParagraphRevision> twins = entry.twins;
                Entry first = entry;
                first.revisions.removeIf([&](const ParagraphRevision& r) { return twins.contains(r); });
                const ParagraphRevision revision = revisionOf(first, false, text[j]);
                replaceKeepingLeavings(entry, changedHere(shown[*k].id, entry) ? apart(revision) : revision);
                entry.revisions.append(twins);
            }
            ids[j] = shown[*k].id;
            taken[*k] = true;
            touched.append(ids[j]);
            from = *k + 1;
        }
        gapStart = gapEnd + 1;
    }
    QSet<ParagraphId> used;
    for (qsizetype k = 0; k < shown.size(); ++k) {
        used.insert(shown[k].id);
        if (taken[k] && !moved[k])
            continue;
        if (!moved[k] && ownHere(shown[k].id)) {
            guess.twoVersions = true;
            guess.answer = true;
            continue;
        }
        Entry& entry = out.m_entries[shown[k].id];
        ParagraphRevision deletion = revisionOf(entry, true, {});
        if (moved[k]) {
            // What moved is the line as shown here, which this computer may have written again since
            // the server's text with the same words (an undo of its deletion, a change taken back): the
            // deletion knows those versions too, or the one held here would stand beside the line moved.
            for (const ParagraphRevision& r : local.m_entries.value(shown[k].id).revisions)
                if (!r.deleted && r.content == shown[k].content)
                    deletion.version = deletion.version.joined(r.version);
            out.m_clock = out.m_clock.joined(deletion.version);
        }
        replaceKeepingLeavings(entry, std::move(deletion));
        touched.append(shown[k].id);
    }

    // The rest: a paragraph this computer holds or sent with that very content, else a new one. Each
    // state's paragraphs by their characters, filed when first asked: every new line of a long text asks.
    QHash<const MergeableText*, QHash<QString, QList<qsizetype>>> byText;
    const auto holding = [&](const MergeableText& state,
                             const ParagraphContent& content) -> std::optional<ParagraphId> {
        auto filed = byText.find(&state);
        if (filed == byText.end()) {
            filed = byText.insert(&state, {});
            for (qsizetype k = 0; k < state.m_shown.size(); ++k)
                (*filed)[state.m_shown[k].content.text].append(k);
        }
        for (const qsizetype k : filed->value(content.text))
            if (const Paragraph& p = state.m_shown[k];
                p.content == content && !used.contains(p.id) && state.m_entries.contains(p.id))
                return p.id;
        return std::nullopt;
    };
    // Second versions the server's text shows beside their paragraphs.
    QList<const Paragraph*> twinsShown;
    for (const Paragraph& p : std::as_const(out.m_shown))
        if (out.m_twins.contains(p.id))
            twinsShown.append(&p);
    // And those shown here that the server's text as known here does not hold (the record lost, or a
    // version a guess here kept beside its paragraph): the text shows that version, not a new line.
    QList<const Paragraph*> twinsHere;
    for (const Paragraph& p : local.m_shown)
        if (const auto t = local.m_twins.constFind(p.id);
            t != local.m_twins.constEnd() && t->shows && !out.m_twins.contains(p.id))
            twinsHere.append(&p);
    // Those shown elsewhere leave their paragraphs once the loop has taken the paragraphs in.
    QList<ParagraphId> leaveHere;
    // Their paragraphs: where the server's text as known here shows another version there (this
    // computer's, the second version here), the version shown here as the line is such a version too. It
    // stays where the text shows it right before that paragraph; elsewhere it leaves it, as they do.
    QSet<ParagraphId> withTwins;
    for (const Paragraph* p : std::as_const(twinsHere))
        withTwins.insert(local.m_twins.value(p->id).of);
    QList<std::pair<const Paragraph*, ParagraphRevision>> linesHere;
    for (const Paragraph& p : local.m_shown) {
        const auto entry =
            withTwins.contains(p.id) ? local.m_entries.constFind(p.id) : local.m_entries.cend();
        if (entry == local.m_entries.cend())
            continue;
        const auto r =
            std::find_if(entry->revisions.cbegin(), entry->revisions.cend(),
                         [&](const ParagraphRevision& r) { return !r.deleted && r.content == p.content; });
        if (r != entry->revisions.cend())
            linesHere.append({&p, *r});
    }
    QSet<ParagraphId> linesUsed;
    QList<std::pair<ParagraphId, ParagraphRevision>> leaveLines;
    // The identities the text's paragraphs have taken so far, and the lines a new one may read as a
    // version of (the text's, those shown here, what those read before their last changes): asked for
    // every new line, so each a lookup.
    QSet<ParagraphId> named(ids.cbegin(), ids.cend());
    std::optional<AlikeLines> textAlike, localAlike, earlierAlike;
    QList<ParagraphContent> readBefore;
    ParagraphId previous;
    // The stamps of the lines taken from this computer's states, by their place in the text.
    QList<quint64> foundStamps(text.size(), 0);
    QList<std::pair<ParagraphId, const MergeableText*>> foundIn;
    QList<qsizetype> made;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ids[i].isNull()) {
            previous = ids[i];
            continue;
        }
        // A second version the server's text shows beside its paragraph, shown unchanged: it stays.
        const auto twin = std::find_if(twinsShown.cbegin(), twinsShown.cend(), [&](const Paragraph* p) {
            return p->content == text[i] && !used.contains(p->id);
        });
        if (twin != twinsShown.cend()) {
            const Twin seen = out.m_twins.value((*twin)->id);
            used.insert((*twin)->id);
            if (seen.of == previous || !seen.shows) {
                previous = seen.of;
                continue;
            }
            // Shown elsewhere (the text's writer shows the versions in another order, or kept this one as
            // a paragraph of its own): it leaves its paragraph and takes the text's place as a new one, as
            // a line in another order does, so that every computer comes to the last text's order. One
            // this computer wrote stays its own, as a line of its own that moved does.
            movedHere[i] = madeBy(out.m_entries[seen.of], seen.of, *seen.shows, self);
            out.twinLeaves((*twin)->id, seen.of);
            touched.append(seen.of);
        } else if (const auto here = std::find_if(
                       twinsHere.cbegin(), twinsHere.cend(),
                       [&](const Paragraph* p) { return p->content == text[i] && !used.contains(p->id); });
                   here != twinsHere.cend()) {
            // As the server's: beside its paragraph it stays (the server's text holds that version too);
            // elsewhere it leaves it and stands where the text shows it.
            const Twin seen = local.m_twins.value((*here)->id);
            used.insert((*here)->id);
            if (seen.of == previous && out.m_entries.contains(seen.of)) {
                if (Entry& entry = out.m_entries[seen.of]; !entry.revisions.contains(*seen.shows)) {
                    entry.revisions.append(*seen.shows);
                    touched.append(seen.of);
                }
                continue;
            }
            movedHere[i] = madeBy(local.m_entries.value(seen.of), seen.of, *seen.shows, self);
            leaveHere.append((*here)->id);
        } else if (const auto line = std::find_if(linesHere.cbegin(), linesHere.cend(),
                                                  [&](const auto& l) {
                                                      const auto there = out.m_entries.constFind(l.first->id);
                                                      return l.first->content == text[i] &&
                                                             !linesUsed.contains(l.first->id) &&
                                                             there != out.m_entries.cend() &&
                                                             !there->revisions.contains(l.second);
                                                  });
                   line != linesHere.cend()) {
            const ParagraphId of = line->first->id;
            linesUsed.insert(of);
            if (i + 1 < text.size() && ids[i + 1] == of) {
                out.m_entries[of].revisions.append(line->second);
                touched.append(of);
                continue;
            }
            movedHere[i] = madeBy(local.m_entries.value(of), of, line->second, self);
            leaveLines.append({of, line->second});
        }
        // A line of this computer's that moved is made anew, as everywhere: an identity a text sent
        // before held it under may since have been deleted here (an earlier move), and would hide it.
        const MergeableText* from = &local;
        std::optional<ParagraphId> found = movedHere[i] ? std::nullopt : holding(local, text[i]);
        for (qsizetype k = own.size() - 1; !found && !movedHere[i] && k >= 0; --k) {
            from = &own[k];
            found = holding(own[k], text[i]);
        }
        if (found) {
            out.m_entries.insert(*found, from->m_entries.value(*found));
            foundStamps[i] = from->m_entries.value(*found).stamp;
            foundIn.append({*found, from});
            ids[i] = *found;
        } else {
            // A new one that reads mostly as another of the text's or another paragraph shown: perhaps a
            // version of it, kept beside it. Or one that reads mostly as what a paragraph shown here read
            // before its last change, or as the server's earlier texts or a text sent from here showed it
            // (typed on here over several saves since): that change and this text's, each made over the
            // same line. Not one that the line held (a part split off it).
            if (!guess.twoVersions && !textAlike) {
                for (const Paragraph& p : local.m_shown) {
                    const auto entry = local.m_entries.constFind(p.id);
                    if (entry == local.m_entries.constEnd())
                        continue;
                    for (const ParagraphRevision& r : entry->revisions)
                        if (const std::optional<ParagraphContent> was = r.baseContent();
                            !r.deleted && was && *was != r.content)
                            readBefore.append(*was);
                    // What several of those texts show alike is looked up once.
                    const qsizetype first = readBefore.size();
                    for (const QList<MergeableText>* states : {&earlier, &own})
                        for (const MergeableText& e : *states)
                            if (const auto was = e.m_entries.constFind(p.id);
                                was != e.m_entries.constEnd() && was->live && was->shown != p.content &&
                                std::find(readBefore.cbegin() + first, readBefore.cend(), was->shown) ==
                                    readBefore.cend())
                                readBefore.append(was->shown);
                }
                QList<const ParagraphContent*> shownHere;
                for (const Paragraph& p : local.m_shown)
                    shownHere.append(&p.content);
                textAlike.emplace(text);
                localAlike.emplace(shownHere);
                earlierAlike.emplace(readBefore);
            }
            guess.twoVersions = guess.twoVersions || textAlike->any(text[i], [i](qsizetype k) {
                return k != i;
            }) || localAlike->any(text[i], [&](qsizetype k) {
                const ParagraphId id = local.m_shown[k].id;
                return !named.contains(id) && !movedIds.contains(id);
            }) || earlierAlike->any(text[i], [&](qsizetype k) {
                return !readBefore[k].text.contains(text[i].text);
            });
            ids[i] = derivedId(seed, quint64(i), 3);
            ParagraphRevision revision{.writer = writer, .content = text[i]};
            revision.version.set(writer, 1);
            if (movedHere[i]) {
                // Made over the text's writer's version, as every other computer makes it, by a writer of
                // this computer's own for the paragraph: the same text, one version.
                revision.writer = ownWriter(self, ids[i]);
                revision.version.set(revision.writer, 1);
                out.m_clock = out.m_clock.joined(revision.version);
            }
            out.m_entries.insert(ids[i],
                                 Entry{.after = previous, .stamp = out.m_stamp + 1, .revisions = {revision}});
            made.append(i);
        }
        used.insert(ids[i]);
        named.insert(ids[i]);
        touched.append(ids[i]);
        previous = ids[i];
    }
    for (const ParagraphId& twin : std::as_const(leaveHere)) {
        const Twin seen = local.m_twins.value(twin);
        const auto of = out.m_entries.find(seen.of);
        if (of == out.m_entries.end())
            continue;
        QList<ParagraphRevision> gone{out.leaving(twin, *seen.shows)};
        for (const auto& [key, r] : local.m_entries.value(seen.of).alike)
            if (key == seen.shows->key())
                gone.append(out.leaving(twinId(seen.of, r), r));
        of->revisions.append(gone);
        touched.append(seen.of);
    }
    for (const auto& [of, r] : std::as_const(leaveLines)) {
        out.m_entries[of].revisions.append(out.leaving(twinId(of, r), r));
        touched.append(of);
    }
    // A second version the server's text showed beside a paragraph the text shows, that the text lacks:
    // its writer had it to read, so it deleted (or changed) it, as a paragraph it lacks, unless this
    // computer wrote it (both stay, answered).
    for (const Paragraph* p : std::as_const(twinsShown)) {
        const Twin seen = out.m_twins.value(p->id);
        if (used.contains(p->id) || !seen.shows || !named.contains(seen.of))
            continue;
        if (madeBy(out.m_entries[seen.of], seen.of, *seen.shows, self)) {
            guess.twoVersions = true;
            guess.answer = true;
            continue;
        }
        out.twinLeaves(p->id, seen.of);
        touched.append(seen.of);
    }
    // A line taken from this computer's states stands after the line it was typed after. Where the guess
    // does not hold that line (the text does not show it: held here only, or shown changed), its place is
    // taken in too, without a revision, as the server's text never showed it: else the line would stand
    // first, and the next text, showing it where it was, would read it as moved.
    for (const auto& [id, from] : std::as_const(foundIn))
        for (ParagraphId at = from->m_entries.value(id).after; !at.isNull() && !out.m_entries.contains(at);) {
            const auto there = from->m_entries.constFind(at);
            if (there == from->m_entries.cend())
                break;
            out.m_entries.insert(
                at, Entry{.after = there->after, .stamp = there->stamp, .twinOf = there->twinOf});
            touched.append(at);
            at = there->after;
        }
    out.m_stamp += 1;
    // A new line stands right after the line before it only above the lines typed after that one: those
    // the text shows after it may come from this computer's states, with stamps above the server's.
    quint64 later = 0;
    for (qsizetype i = text.size() - 1, m = made.size() - 1; i >= 0; --i) {
        if (m >= 0 && made[m] == i) {
            quint64& stamp = out.m_entries[ids[i]].stamp;
            stamp = std::max(stamp, later + 1);
            out.m_stamp = std::max(out.m_stamp, stamp);
            --m;
        }
        later = std::max(later, foundStamps[i]);
    }
    out.resolve(touched);
    return guess;
}

void MergeableText::keepBroughtBack(const QList<Paragraph>& from, const QList<MergeableText>& server,
                                    Replica self, quint64 generation) {
    QHash<ParagraphId, const ParagraphContent*> before;
    for (const Paragraph& p : from)
        before.insert(p.id, &p.content);
    for (const Paragraph& p : std::as_const(m_shown)) {
        const auto entry = m_entries.constFind(p.id);
        if (entry == m_entries.constEnd() || (before.contains(p.id) && *before.value(p.id) == p.content))
            continue;
        const ParagraphRevision* mine = shownFrom(*entry, p.id, self);
        if (!mine)
            continue;
        for (qsizetype k = server.size() - 1; k >= 0; --k) {
            const auto was = server[k].m_entries.constFind(p.id);
            if (was == server[k].m_entries.constEnd() || !was->live || !(was->shown == p.content))
                continue;
            VersionVector known = was->over;
            for (const ParagraphRevision& r : was->revisions)
                known = known.joined(r.version);
            if (mine->version.isWithin(known))
                continue;
            // Written with this text's writers only: the table names no other.
            VersionVector over;
            for (const auto& [replica, count] : known.entries())
                if (m_clock.of(replica) > 0)
                    over.set(replica, std::min(count, m_clock.of(replica)));
            m_broughtBack.insert(p.id, {mine->key(), over, generation});
            break;
        }
    }
}

void MergeableText::takeUnknown(const MergeableText& other) {
    QList<ParagraphId> touched;
    for (auto it = other.m_entries.constBegin(); it != other.m_entries.constEnd(); ++it) {
        if (m_entries.contains(it.key()))
            continue;
        m_entries.insert(it.key(), it.value());
        for (const ParagraphRevision& r : it->revisions)
            m_clock = m_clock.joined(r.version);
        m_stamp = std::max(m_stamp, it->stamp);
        touched.append(it.key());
    }
    resolve(touched);
}

bool MergeableText::isWithin(const MergeableText& other) const {
    MergeableText merged = other;
    merged.merge(*this);
    return merged == other;
}

bool MergeableText::showsWrittenBy(ParagraphId id, Replica self) const {
    const auto entry = m_entries.constFind(id);
    return entry != m_entries.constEnd() && shownFrom(*entry, id, self);
}

bool MergeableText::operator==(const MergeableText& other) const {
    return m_clock == other.m_clock && m_stamp == other.m_stamp && m_entries == other.m_entries;
}
