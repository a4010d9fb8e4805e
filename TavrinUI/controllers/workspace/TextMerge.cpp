#include "TextMerge.h"

#include "FreeText.h"
#include "text/AlikeLines.h"
#include "text/StableHash.h"
#include "workspace/EditTime.h"

#include <QCoroFuture>
#include <QHash>
#include <QtConcurrent>

namespace {

MergeRecord::Text textOf(const WorkspaceObject& object) {
    return {object.kind == WorkspaceObjectKind::brief ? object.richText.value_or(QByteArray())
                                                      : object.text.value_or(QString()).toUtf8(),
            object.paragraphTable.value_or(QString()).toLatin1()};
}

WorkspaceObject withText(WorkspaceObject object, const MergeRecord::Text& text) {
    if (object.kind == WorkspaceObjectKind::brief)
        object.richText = text.body;
    else
        object.text = QString::fromUtf8(text.body);
    object.paragraphTable =
        text.table.isEmpty() ? std::nullopt : std::optional(QString::fromLatin1(text.table));
    return object;
}

WorkspaceObject withState(WorkspaceObject object, const MergeableText& state) {
    FreeText::setState(object, state);
    return object;
}

// One object's part of a pulled page, as the store and the record held it before the page.
struct Pending {
    QUuid id{};
    quint64 device = 0;     // this computer as a writer
    quint64 generation = 0; // the record's (MergeRecord::generation)
    std::optional<WorkspaceObject> local{};
    bool deletedHere = false; // the store holds its tombstone
    bool pushPending = false; // a local change of it waits in the outbox
    std::optional<MergeRecord::Text> server{};
    qint64 serverVersion = 0;
    QList<MergeRecord::Logged> earlier{};
    QList<MergeRecord::Logged> sent{};
    std::optional<MergeRecord::Text> deleted{};
    QDateTime deletedAt{};
    QList<Change> changes{}; // the page's changes of it, in order, upserts as received here
};

// What the page leaves of it.
struct Outcome {
    QUuid id{};
    // What the store holds once the page is applied (after its last pulled upsert), when it lives.
    std::optional<WorkspaceObject> stored{};
    // `stored` holds more than the server does: it goes out as a local edit.
    bool push = false;
    // Deleted on another computer, kept for what was typed into it here (or there, unseen).
    bool restore = false;
    qsizetype twins = 0;
    std::optional<MergeRecord::Text> server{};
    qint64 serverVersion = 0;
    QList<MergeRecord::Logged> earlier{};
    bool deletionCameBack = false;
    // A version the reader refuses was among them (FreeText::Read): nothing merged, the record
    // untouched. What this computer holds stays as it is (`keptHere`; the page's versions of it are not
    // applied; `passedOver`: one of them held another text); where it holds nothing, the page's versions
    // apply as they came.
    bool unread = false;
    bool keptHere = false;
    bool passedOver = false;
    // The newest of this device's sent texts that came back in the page.
    std::optional<MergeRecord::Logged> sentBack{};
};

// A text's lines by checksum: every line of one text is looked up in another (thousands of lines).
class TextLines {
public:
    explicit TextLines(const QList<MergeableText::Paragraph>& text) {
        m_sums.reserve(text.size());
        for (const MergeableText::Paragraph& p : text)
            m_sums.insert(p.content.checksum(), &p.content);
    }
    bool hold(const ParagraphContent& c) const {
        const quint64 sum = c.checksum();
        for (auto it = m_sums.constFind(sum); it != m_sums.constEnd() && it.key() == sum; ++it)
            if (**it == c)
                return true;
        return false;
    }

private:
    QMultiHash<quint64, const ParagraphContent*> m_sums;
};

// Whether a text without facts (`text`) reads as written on an earlier text of the server (`earlier`)
// without having seen the later one (`later`): it shows typed on a line `earlier` held that `later`
// deleted (no version of it there), and nothing `later` brought, neither as it is nor typed on. A
// text that shows the deleted line only as it was proves nothing (an undo of the deletion reads so).
bool writtenBefore(const QList<MergeableText::Paragraph>& text,
                   const QList<MergeableText::Paragraph>& earlier,
                   const QList<MergeableText::Paragraph>& later) {
    const TextLines inEarlier(earlier), inLater(later);
    const auto contents = [](const QList<MergeableText::Paragraph>& text) {
        QList<const ParagraphContent*> out;
        out.reserve(text.size());
        for (const MergeableText::Paragraph& p : text)
            out.append(&p.content);
        return out;
    };
    QList<MergeableText::Paragraph> brought, deleted;
    for (const MergeableText::Paragraph& l : later)
        if (!inEarlier.hold(l.content))
            brought.append(l);
    const AlikeLines likeLater(contents(later));
    for (const MergeableText::Paragraph& e : earlier)
        if (!inLater.hold(e.content) && !likeLater.any(e.content))
            deleted.append(e);
    const TextLines inBrought(brought);
    const AlikeLines likeBrought(contents(brought)), likeDeleted(contents(deleted));
    bool typedOnDeleted = false;
    for (const MergeableText::Paragraph& t : text) {
        if (inBrought.hold(t.content) || (!inEarlier.hold(t.content) && likeBrought.any(t.content)))
            return false;
        typedOnDeleted = typedOnDeleted || (!inEarlier.hold(t.content) && !inLater.hold(t.content) &&
                                            likeDeleted.any(t.content));
    }
    return typedOnDeleted;
}

Outcome merged(const Pending& p) {
    // Every text read once, here: a brief's whole rich text each time.
    const FreeText::Read local = p.local ? FreeText::read(*p.local) : FreeText::Read();
    QList<FreeText::Read> pulled;
    pulled.reserve(p.changes.size());
    for (const Change& c : p.changes)
        pulled.append(c.object ? FreeText::read(*c.object) : FreeText::Read());
    const bool unread = local.refused || std::any_of(pulled.cbegin(), pulled.cend(),
                                                     [](const FreeText::Read& r) { return r.refused; });
    if (unread) {
        const auto other = [&](const Change& c) {
            return c.object && textOf(*c.object).body != textOf(*p.local).body;
        };
        return {.id = p.id,
                .unread = true,
                .keptHere = p.local.has_value(),
                .passedOver = p.local && std::any_of(p.changes.cbegin(), p.changes.cend(), other)};
    }
    Outcome out{.id = p.id, .server = p.server, .serverVersion = p.serverVersion, .earlier = p.earlier};
    std::optional<MergeableText> held =
        p.local ? std::optional(FreeText::state(*p.local, local.paragraphs)) : std::nullopt;
    const WorkspaceObjectKind kind = p.local                    ? p.local->kind
                                     : p.changes.first().object ? p.changes.first().object->kind
                                                                : WorkspaceObjectKind::comment;
    const auto stateOf = [&](const MergeRecord::Text& text) {
        return FreeText::state(withText(WorkspaceObject{.id = p.id, .kind = kind}, text));
    };
    QList<MergeableText> sent;
    for (const MergeRecord::Logged& t : p.sent)
        sent.append(stateOf(t.text));
    std::optional<MergeableText> server = p.server ? std::optional(stateOf(*p.server)) : std::nullopt;
    const std::optional<MergeableText> deleted =
        p.deleted ? std::optional(stateOf(*p.deleted)) : std::nullopt;

    std::optional<WorkspaceObject> last;
    // The last version pulled, also when a deletion followed it in the page.
    std::optional<WorkspaceObject> lastPulled;
    std::optional<MergeableText> lastState;
    // The highest version of the text known here: what is stored takes it, so that an edit made on it
    // is stamped above every version it was made knowing (the server's log is not in their order).
    qint64 seenVersion = p.local ? p.local->version : 0;
    qsizetype sentBack = -1;
    // The last text is to be answered with this computer's (MergeableText::Guess::answer).
    bool answer = false;
    for (qsizetype i = 0; i < p.changes.size(); ++i) {
        const Change& change = p.changes[i];
        if (change.op == ChangeOp::delete_) {
            if (p.deleted && change.at == p.deletedAt) {
                out.deletionCameBack = true;
            } else if (held && !out.restore) {
                // Typed here after the last version the server held: the deleting computer never saw it.
                const bool typedHere = server ? !held->isWithin(*server) : p.pushPending;
                if (typedHere && kind != WorkspaceObjectKind::brief)
                    out.restore = true;
                else
                    held.reset();
            }
            server.reset();
            out.server.reset();
            out.serverVersion = 0;
            out.earlier.clear();
            last.reset();
            lastState.reset();
            continue;
        }
        if (!change.object)
            continue;
        const WorkspaceObject& theirs = *change.object;
        const MergeRecord::Text text = textOf(theirs);
        seenVersion = std::max(seenVersion, theirs.version);
        answer = false;
        const QList<MergeableText::Paragraph> shown = std::exchange(pulled[i].paragraphs, {});
        std::optional<MergeableText> facts = FreeText::recorded(theirs, shown);
        const bool factless = !facts;
        // This computer's own version, come back without its record: one sent after the last that came
        // back, with the version it was sent with (an undo sends a text sent before again, as a later
        // version: the earlier push coming back is not the undo's).
        bool own = false;
        for (qsizetype k = p.sent.size() - 1; !facts && k > sentBack; --k)
            if (p.sent[k].text.body == text.body &&
                (p.sent[k].version == 0 || p.sent[k].version == theirs.version)) {
                facts = sent[k];
                sentBack = k;
                out.sentBack = p.sent[k];
                own = true;
            }
        // The server's earlier texts as known here, each read once.
        QList<MergeableText> earlier;
        if (!facts)
            for (const MergeRecord::Logged& e : std::as_const(out.earlier))
                earlier.append(stateOf(e.text));
        // Written without having seen the server's text as known here (each edit raises the version
        // above the one it was made on): taken over the newest earlier text it may have been written
        // on, so that what it lacks of those after is not read as undone, deleted or replaced.
        std::optional<MergeableText> writtenOn;
        if (!facts && server && theirs.version <= out.serverVersion)
            for (qsizetype k = out.earlier.size() - 1; !writtenOn && k >= 0; --k)
                if (out.earlier[k].version < theirs.version && !out.earlier[k].held)
                    writtenOn = earlier[k];
        // A higher version proves nothing (several edits made since an older text): one that reads as
        // written on an earlier text without having seen those after is taken over the oldest such.
        for (qsizetype k = 0; !facts && server && !writtenOn && k < out.earlier.size(); ++k)
            if (out.earlier[k].version < theirs.version && !out.earlier[k].held &&
                writtenBefore(shown, earlier[k].paragraphs(), server->paragraphs()))
                writtenOn = earlier[k];
        // Written without having seen it, and no earlier text known that it may have been written on (the
        // record lost them, or this computer came in after them), lacking a line the server's text shows
        // as this computer wrote it: its writer never saw that writing, so it is matched to none, and
        // nothing in it reads as a change or deletion of the server's text's lines; what it shows stays
        // beside them.
        const auto lacksOwn = [&] {
            const TextLines inShown(shown);
            return std::any_of(server->paragraphs().begin(), server->paragraphs().end(), [&](const auto& s) {
                return server->showsWrittenBy(s.id, p.device) && !inShown.hold(s.content);
            });
        };
        const bool unseen =
            !facts && server && !writtenOn && theirs.version <= out.serverVersion && lacksOwn();
        if (!facts) {
            QList<ParagraphContent> contents;
            for (const MergeableText::Paragraph& paragraph : shown)
                contents.append(paragraph.content);
            // Alike on every computer that reads this very text.
            StableHash seed;
            seed.add(FreeText::seedOf(p.id)).add(quint64(contents.size()));
            for (const ParagraphContent& c : contents)
                seed.add(c.checksum());
            // Each arrival of it told apart, alike on every computer too.
            const quint64 arrival = StableHash()
                                        .add(quint64(theirs.updatedAt.toMSecsSinceEpoch()))
                                        .add(quint64(theirs.version))
                                        .value();
            const MergeableText* base = writtenOn ? &*writtenOn : server && !unseen ? &*server : nullptr;
            MergeableText::Guess guess =
                MergeableText::guessed(contents, base, held.value_or(MergeableText()), sent, p.device,
                                       seed.value(), arrival, earlier, p.generation);
            facts = std::move(guess.text);
            // Perhaps two versions of a paragraph side by side: said as both kept.
            out.twins += guess.twoVersions;
            answer = guess.answer;
        }
        if (factless && out.server) {
            out.earlier.append({*out.server, out.serverVersion});
            if (out.earlier.size() > MergeRecord::kMostEarlier)
                out.earlier.removeFirst();
        }
        out.serverVersion = std::max(out.serverVersion, theirs.version);
        if (own && server) {
            // Sent before what the server held then was known here: it lacks the lines taken in since
            // without deleting them, so the server's text as known here keeps them.
            MergeableText known = *facts;
            known.takeUnknown(*server);
            server = std::move(known);
            out.server = textOf(withState(theirs, *server));
        } else if (writtenOn || unseen) {
            // Its writer had not seen the server's text before it: what that one held stays.
            server->merge(*facts);
            out.server = textOf(withState(theirs, *server));
        } else {
            server = facts;
            // The guess may show what the text lacks (a line this computer wrote, kept): its record is
            // then written over the state's own body, or it would not read back over the text's.
            const auto showsText = [&] {
                return std::equal(shown.begin(), shown.end(), facts->paragraphs().begin(),
                                  facts->paragraphs().end(),
                                  [](const auto& a, const auto& b) { return a.content == b.content; });
            };
            out.server = factless && !showsText() ? textOf(withState(theirs, *facts))
                                                  : MergeRecord::Text{text.body, facts->encode()};
        }
        if (p.deletedHere && deleted && !p.local) {
            // Deleted here; a version it never held was on the server before the deletion: it comes back.
            if (!facts->isWithin(*deleted) && !held) {
                held = deleted;
                out.twins += held->merge(*facts);
                out.restore = true;
            }
        } else if (held) {
            out.twins += held->merge(*facts);
        } else {
            held = facts;
            out.twins += facts->twinCount();
        }
        last = theirs;
        lastPulled = theirs;
        lastState = facts;
    }
    if (held && (last || out.restore)) {
        WorkspaceObject stored = last ? *last : p.local ? *p.local : *lastPulled;
        FreeText::setState(stored, *held);
        stored.version = std::max(stored.version, seenVersion);
        out.push = out.restore || answer || !lastState || !held->isWithin(*lastState);
        out.stored = std::move(stored);
    }
    return out;
}

} // namespace

TextMerge::TextMerge(QString recordPath, quint64 device, QString workspace, std::shared_ptr<Clock> clock,
                     std::shared_ptr<TextTurns> turns, BothKept bothKept, Damaged damaged, Unread unread)
    : m_record(std::make_shared<MergeRecord>(std::move(recordPath), device, std::move(workspace))),
      m_device(device), m_clock(std::move(clock)), m_turns(std::move(turns)), m_bothKept(std::move(bothKept)),
      m_damaged(std::move(damaged)), m_unread(std::move(unread)) {}

TextMerge::~TextMerge() {
    *m_alive = false;
}

QCoro::Task<> TextMerge::load() {
    auto record = m_record;
    const Damaged damaged = m_damaged;
    co_await record->load();
    if (auto damage = record->takeDamage(); damage && damaged)
        damaged(*damage);
}

QCoro::Task<> TextMerge::editing(std::shared_ptr<WorkspaceStore> store, WorkspaceObject before) {
    auto record = m_record;
    const std::shared_ptr<const bool> alive = m_alive;
    if (before.version <= 0 || !FreeText::holds(before))
        co_return;
    co_await load();
    // One made for another device number replaced it: its record, written, would name the wrong device.
    if (!*alive)
        co_return;
    // Looked at together, with no await between: a push of it takes it from the outbox only after
    // its text was recorded as sent.
    if (const MergeRecord::Entity* known = record->find(before.id);
        known && (known->server || !known->earlier.isEmpty() || !known->sent.isEmpty()))
        co_return;
    const QList<Change>& outbox = store->outbox();
    if (std::any_of(outbox.begin(), outbox.end(), [&](const Change& c) { return c.entityId == before.id; }))
        co_return;
    record->keepHeld(before.id, textOf(before), before.version);
    co_await record->save();
}

QList<WorkspaceObject> TextMerge::serverTexts(const WorkspaceObject& object) const {
    QList<WorkspaceObject> out;
    if (const MergeRecord::Entity* known = m_record->find(object.id)) {
        // Those sent from here too: the server may have logged one that never came back here.
        for (const MergeRecord::Logged& e : known->sent)
            out.append(withText(object, e.text));
        for (const MergeRecord::Logged& e : known->earlier)
            out.append(withText(object, e.text));
        if (known->server)
            out.append(withText(object, *known->server));
    }
    return out;
}

quint64 TextMerge::recordGeneration() const {
    return m_record->generation();
}

void TextMerge::deleting(const WorkspaceObject& card, const QDateTime& at) {
    if (FreeText::holds(card) && card.kind != WorkspaceObjectKind::brief)
        m_record->setDeleted(card.id, textOf(card), at);
}

QCoro::Task<QList<Change>> TextMerge::prepare(QList<Change> changes) {
    auto record = m_record;
    const auto holdsText = [](const Change& c) {
        return c.op == ChangeOp::upsert && c.object && FreeText::holds(*c.object);
    };
    if (std::none_of(changes.cbegin(), changes.cend(), holdsText))
        co_return changes;
    co_await load();
    struct Prepared {
        QList<Change> changes;
        QList<qsizetype> recorded; // those that carry their facts
    };
    QFuture<Prepared> preparing = QtConcurrent::run([changes = std::move(changes), holdsText]() mutable {
        Prepared out{std::move(changes)};
        for (qsizetype i = 0; i < out.changes.size(); ++i) {
            Change& change = out.changes[i];
            // A text the reader refuses leaves as it is: the facts of what it shows would be those of
            // an empty text.
            if (!holdsText(change))
                continue;
            const FreeText::Read read = FreeText::read(*change.object);
            if (read.refused)
                continue;
            // Every text leaves with its facts, also one no save here has given them yet.
            if (!FreeText::recorded(*change.object, read.paragraphs))
                FreeText::setState(*change.object, FreeText::state(*change.object, read.paragraphs));
            change.object = FreeText::sent(*change.object);
            out.recorded.append(i);
        }
        return out;
    });
    Prepared prepared = co_await preparing;
    // Recorded as they are held here (the brief's record out of its rich text), as they come back.
    for (const qsizetype i : std::as_const(prepared.recorded))
        record->addSent(prepared.changes[i].entityId, textOf(FreeText::received(*prepared.changes[i].object)),
                        prepared.changes[i].object->version);
    co_await record->save();
    co_return std::move(prepared.changes);
}

QCoro::Task<> TextMerge::applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) {
    auto record = m_record;
    auto clock = m_clock;
    auto turns = m_turns;
    const BothKept bothKept = m_bothKept;
    const Unread unread = m_unread;
    const quint64 device = m_device;
    co_await load();
    co_await turns->wait();
    TextTurns::Turn turn(turns);

    // Each free text's changes, as the store and the record hold it now.
    QHash<QUuid, qsizetype> index;
    QList<Pending> pending;
    QSet<QUuid> queued;
    for (const Change& c : store->outbox())
        queued.insert(c.entityId);
    for (Change& change : page) {
        if (change.entityType != SyncEntityType::object)
            continue;
        if (change.op == ChangeOp::upsert) {
            if (!change.object || !FreeText::holds(*change.object))
                continue;
            change.object = FreeText::received(*change.object);
        } else {
            const std::optional<WorkspaceObject> held = store->object(change.entityId);
            const MergeRecord::Entity* known = record->find(change.entityId);
            if (!(held && FreeText::holds(*held)) && !(known && known->deleted) &&
                !index.contains(change.entityId))
                continue;
        }
        auto at = index.find(change.entityId);
        if (at == index.end()) {
            Pending p{.id = change.entityId,
                      .device = device,
                      .generation = record->generation(),
                      .local = store->object(change.entityId),
                      .deletedHere = store->tombstones().contains(change.entityId),
                      .pushPending = queued.contains(change.entityId)};
            if (p.local && !FreeText::holds(*p.local))
                p.local.reset();
            if (const MergeRecord::Entity* known = record->find(change.entityId)) {
                p.server = known->server;
                p.serverVersion = known->serverVersion;
                p.earlier = known->earlier;
                p.sent = known->sent;
                p.deleted = known->deleted;
                p.deletedAt = known->deletedAt;
            }
            at = index.insert(change.entityId, pending.size());
            pending.append(std::move(p));
        }
        pending[*at].changes.append(change);
    }
    if (pending.isEmpty()) {
        store->applyRemote(page);
        co_return;
    }

    QFuture<QList<Outcome>> merging = QtConcurrent::run([pending] {
        QList<Outcome> outcomes;
        outcomes.reserve(pending.size());
        for (const Pending& p : pending)
            outcomes.append(merged(p));
        return outcomes;
    });
    const QList<Outcome> outcomes = co_await merging;

    QSet<QUuid> keptAsHeld;
    for (const Outcome& outcome : outcomes)
        if (outcome.keptHere)
            keptAsHeld.insert(outcome.id);
    page.removeIf([&](const Change& c) {
        return c.entityType == SyncEntityType::object && c.op == ChangeOp::upsert &&
               keptAsHeld.contains(c.entityId);
    });
    // The store never shows a pulled version of a merged text, not even between two awaits: a save
    // made here would take it for the other computer's edit of its own paragraphs.
    for (const Outcome& outcome : outcomes) {
        for (qsizetype i = page.size() - 1; i >= 0; --i)
            if (page[i].entityId == outcome.id && page[i].op == ChangeOp::upsert && page[i].object) {
                if (outcome.stored)
                    page[i].object = *outcome.stored;
                break;
            }
    }
    store->applyRemote(page);
    for (const Outcome& outcome : outcomes) {
        if (outcome.unread) {
            if (const std::optional<WorkspaceObject> held = store->object(outcome.id);
                held && outcome.passedOver && unread)
                unread(*held);
            continue;
        }
        if (outcome.deletionCameBack)
            record->clearDeleted(outcome.id);
        if (outcome.sentBack)
            record->sentCameBack(outcome.id, *outcome.sentBack);
        if (outcome.server)
            record->setServer(outcome.id, *outcome.server, outcome.serverVersion, outcome.earlier);
        else if (!outcome.stored)
            record->forget(outcome.id);
        std::optional<WorkspaceObject> shown = outcome.stored;
        if (outcome.push && outcome.stored) {
            const WorkspaceObject merged = *outcome.stored;
            // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
            QCoro::Task<WorkspaceStore::Upserts> performing =
                store->perform([&](const WorkspaceStore& s) -> WorkspaceStore::Upserts {
                    WorkspaceObject edited = s.object(merged.id).value_or(merged);
                    edited.richText = merged.richText;
                    edited.text = merged.text;
                    edited.paragraphTable = merged.paragraphTable;
                    edited.updatedAt = editTime(s.versionTime(merged.id), clock->now());
                    edited.version = std::min(std::max(edited.version, merged.version),
                                              std::numeric_limits<qint64>::max() - 1) +
                                     1;
                    return {.objects = {edited}};
                });
            const auto done = co_await std::move(performing);
            if (!done.objects.isEmpty())
                shown = done.objects.first();
            if (outcome.restore)
                record->clearDeleted(outcome.id);
        }
        if (outcome.twins > 0 && shown && bothKept)
            bothKept(*shown);
    }

    const bool briefCame = std::any_of(page.begin(), page.end(), [](const Change& c) {
        return c.op == ChangeOp::upsert && c.object && c.object->kind == WorkspaceObjectKind::brief;
    });
    if (briefCame)
        co_await joinBriefs(store, clock, bothKept);
    co_await record->save();
}

QCoro::Task<> TextMerge::joinBriefs(std::shared_ptr<WorkspaceStore> store, std::shared_ptr<Clock> clock,
                                    BothKept bothKept) {
    // Two computers that each wrote the project's first brief at once: every computer keeps the one
    // with the smaller id, holding both texts, and deletes the other, so all write the same.
    // One the reader refuses stays as it is, and so does the other.
    QList<WorkspaceObject> briefs;
    for (const WorkspaceObject& o : store->state().objects)
        if (o.kind == WorkspaceObjectKind::brief && !o.deletedAt)
            briefs.append(o);
    if (briefs.size() < 2)
        co_return;
    std::sort(briefs.begin(), briefs.end(),
              [](const WorkspaceObject& a, const WorkspaceObject& b) { return a.id < b.id; });
    struct Joined {
        WorkspaceObject kept;
        bool changed = false;     // the kept one shows other paragraphs once joined
        bool bothWritten = false; // more than one held text
        bool unread = false;      // one the reader refuses: nothing joined
    };
    // Reading a brief reads its whole RTF: on the pool, once each.
    QFuture<Joined> joining = QtConcurrent::run([briefs] {
        Joined out{briefs.first()};
        QList<FreeText::Read> reads;
        for (const WorkspaceObject& b : briefs) {
            reads.append(FreeText::read(b));
            if (reads.last().refused) {
                out.unread = true;
                return out;
            }
        }
        MergeableText text = FreeText::state(out.kept, reads.first().paragraphs);
        int written = 0;
        for (qsizetype i = 0; i < briefs.size(); ++i) {
            const MergeableText one = i == 0 ? text : FreeText::state(briefs[i], reads[i].paragraphs);
            written +=
                std::any_of(one.paragraphs().begin(), one.paragraphs().end(),
                            [](const MergeableText::Paragraph& p) { return !p.content.text.isEmpty(); });
            if (i > 0)
                text.merge(one);
        }
        out.changed = text.paragraphs() != reads.first().paragraphs;
        FreeText::setState(out.kept, text);
        out.bothWritten = written > 1;
        return out;
    });
    const Joined result = co_await joining;
    if (result.unread)
        co_return;
    const WorkspaceObject& joined = result.kept;
    qint64 version = 0;
    for (const WorkspaceObject& b : briefs)
        version = std::max(version, b.version);
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing =
        store->perform([&](const WorkspaceStore& s) -> WorkspaceStore::Upserts {
            std::optional<WorkspaceObject> kept = s.object(joined.id);
            // Its text is the one read on the pool: the turn keeps saves out meanwhile.
            if (!kept || !result.changed)
                return {};
            kept->richText = joined.richText;
            kept->paragraphTable = joined.paragraphTable;
            kept->updatedAt = editTime(s.versionTime(kept->id), clock->now());
            kept->version = std::min(version, std::numeric_limits<qint64>::max() - 1) + 1;
            return {.objects = {*kept}};
        });
    const auto done = co_await std::move(performing);
    for (qsizetype i = 1; i < briefs.size(); ++i) {
        const QUuid id = briefs[i].id;
        co_await store->deleteObject(id, deletionTime(store->versionTime(id), clock->now()));
    }
    if (!done.objects.isEmpty() && result.bothWritten && bothKept)
        bothKept(done.objects.first());
}
