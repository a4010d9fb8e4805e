#include "TextMerge.h"

#include "rtf/RtfParagraphMerge.h"
#include "text/ParagraphMerge.h"
#include "workspace/EditTime.h"

#include <QHash>

namespace {

QList<QByteArray> lines(const std::optional<QByteArray>& text) {
    return text && !text->isEmpty() ? text->split('\n') : QList<QByteArray>();
}

} // namespace

TextMerge::TextMerge(QString lineagePath, std::shared_ptr<Clock> clock, BothKept bothKept, Damaged damaged)
    : m_lineage(std::make_shared<TextLineage>(std::move(lineagePath))), m_clock(std::move(clock)),
      m_bothKept(std::move(bothKept)), m_damaged(std::move(damaged)) {}

std::optional<QByteArray> TextMerge::mergedText(const WorkspaceObject& object) {
    switch (object.kind) {
    case WorkspaceObjectKind::brief:
        return object.richText;
    case WorkspaceObjectKind::comment:
    case WorkspaceObjectKind::excerpt:
        return object.text ? std::optional(object.text->toUtf8()) : std::nullopt;
    default:
        return std::nullopt;
    }
}

void TextMerge::setMergedText(WorkspaceObject& object, const QByteArray& text) {
    if (object.kind == WorkspaceObjectKind::brief)
        object.richText = text;
    else
        object.text = QString::fromUtf8(text);
}

TextMerge::Merged TextMerge::merge(const WorkspaceObject& object, const std::optional<QByteArray>& base,
                                   const QByteArray& ours, const QByteArray& theirs, bool oursFirst) {
    if (object.kind == WorkspaceObjectKind::brief) {
        auto merged = RtfParagraphMerge::merge(base, ours, theirs, oursFirst);
        return {std::move(merged.rtf), merged.bothChanged};
    }
    const QList<QByteArray> mine = lines(ours), others = lines(theirs);
    const ParagraphMerge::Result merged = ParagraphMerge::merge(
        lines(base), mine, others, oursFirst ? ParagraphMerge::Side::ours : ParagraphMerge::Side::theirs);
    QList<QByteArray> out;
    for (const ParagraphMerge::Pick& pick : merged.picks)
        out.append(pick.side == ParagraphMerge::Side::ours ? mine[pick.index] : others[pick.index]);
    return {out.join('\n'), merged.bothChanged};
}

QCoro::Task<> TextMerge::load() {
    auto lineage = m_lineage;
    const Damaged damaged = m_damaged;
    co_await lineage->load();
    if (auto damage = lineage->takeDamage(); damage && damaged)
        damaged(*damage);
}

QCoro::Task<QList<Change>> TextMerge::prepare(QList<Change> changes) {
    auto lineage = m_lineage;
    co_await load();
    for (Change& change : changes) {
        if (change.op != ChangeOp::upsert || !change.object || !mergedText(*change.object))
            continue;
        WorkspaceObject& object = *change.object;
        // The text held here is made on the newest version taken in; a text never taken in is new
        // when it was never edited, and of unknown descent otherwise (a record of versions lost).
        if (const auto newest = lineage->newest(object.id)) {
            object.editedOn = newest->seq;
        } else if (object.version == 1) {
            object.editedOn = 0;
            lineage->take(object.id, {0, {}});
        } else {
            object.editedOn.reset();
        }
        if (const qint64 kept = lineage->bothKept(object.id); kept > 0)
            object.bothKept = kept;
        else
            object.bothKept.reset();
        lineage->pushing(object.id, {object.editedOn.value_or(-1), *mergedText(object)});
    }
    co_await lineage->save();
    co_return changes;
}

QCoro::Task<> TextMerge::caughtUp() {
    auto lineage = m_lineage;
    lineage->caughtUp();
    co_await lineage->save();
}

QCoro::Task<> TextMerge::applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) {
    auto lineage = m_lineage;
    auto clock = m_clock;
    const BothKept bothKept = m_bothKept;
    co_await load();

    // What each merged object must hold once the page is applied, and the highest version seen.
    struct Outcome {
        QByteArray text;
        qint64 version = 0;
        int bothChanged = 0;
        std::optional<QByteArray> from; // the text held here before the page
        QByteArray last;                // the page's last version of it, as the server holds it
    };
    QHash<QUuid, Outcome> outcomes;
    for (const Change& change : page) {
        if (change.op == ChangeOp::delete_) {
            lineage->forget(change.entityId);
            outcomes.remove(change.entityId);
            continue;
        }
        if (!change.object)
            continue;
        const WorkspaceObject& theirs = *change.object;
        const std::optional<QByteArray> text = mergedText(theirs);
        if (!text)
            continue;
        Outcome outcome{.version = theirs.version, .last = *text};
        std::optional<QByteArray> ours;
        if (const auto it = outcomes.constFind(theirs.id); it != outcomes.constEnd()) {
            ours = it->text;
            outcome.version = std::max(outcome.version, it->version);
            outcome.bothChanged = it->bothChanged;
            outcome.from = it->from;
        } else if (const auto held = store->object(theirs.id); held && held->kind == theirs.kind) {
            ours = mergedText(*held);
            outcome.version = std::max(outcome.version, held->version);
            outcome.from = ours;
        }

        // The version every device works out from this entry: the entry merged with the version
        // before it over the one it was made on; the newer comes second where both wrote in one place.
        const std::optional<TextLineage::Version> before = lineage->newest(theirs.id);
        QByteArray agreed = *text;
        if (before && *text != before->text) {
            const std::optional<QByteArray> base =
                theirs.editedOn ? lineage->text(theirs.id, *theirs.editedOn) : std::nullopt;
            if (base != before->text) {
                // Made on an older version, or on one not known here: then both are kept whole.
                Merged merged = merge(theirs, base, before->text, *text, /*oursFirst=*/true);
                agreed = std::move(merged.text);
                // Kept over nothing known: what the entry left out stays, and that is said, here and
                // (its writer does not know) in what is pushed next.
                const int kept =
                    base || agreed == *text ? merged.bothChanged : std::max(merged.bothChanged, 1);
                outcome.bothChanged += kept;
                if (!base)
                    lineage->keptBoth(theirs.id, kept);
            }
        }

        // The text held here is made on the version before: it takes in what this entry brought. A
        // push of ours coming back brings nothing it lacks: it was made from it.
        const bool ownPush = lineage->cameBack(theirs.id, {theirs.editedOn.value_or(-1), *text});
        if (ownPush && ours) {
            // Entries taken in between its making and its coming back were merged here into the
            // pushed text in this device's own arrangement, which may differ from the one every
            // device works out: what is held goes over to that one, keeping only what was typed here
            // since the push.
            std::optional<QByteArray> pushedHere;
            if (const std::optional<QByteArray> made =
                    theirs.editedOn ? lineage->text(theirs.id, *theirs.editedOn) : std::nullopt) {
                QByteArray previous = *made, local = *text;
                for (const TextLineage::Version& v : lineage->after(theirs.id, *theirs.editedOn)) {
                    if (local == previous || local == v.text)
                        local = v.text;
                    else
                        local = merge(theirs, previous, local, v.text).text;
                    previous = v.text;
                }
                pushedHere = local;
            }
            if (!pushedHere)
                outcome.text = *ours;
            else if (*pushedHere == *ours)
                outcome.text = agreed;
            else
                outcome.text = merge(theirs, pushedHere, *ours, agreed).text;
        } else if (!ours || (before && *ours == before->text) || *ours == agreed) {
            outcome.text = agreed;
        } else {
            Merged merged = merge(theirs, before ? std::optional(before->text) : std::nullopt, *ours, agreed);
            outcome.text = std::move(merged.text);
            const int kept = before ? merged.bothChanged : std::max(merged.bothChanged, 1);
            outcome.bothChanged += kept;
            // Only this device knows yet: its push will tell the others.
            lineage->keptBoth(theirs.id, kept);
        }
        // Another device kept both versions of a stretch in this one: here too they are both shown.
        if (!ownPush && theirs.bothKept.value_or(0) > 0)
            outcome.bothChanged += int(std::min<qint64>(*theirs.bothKept, 1000));
        if (change.seq)
            lineage->take(theirs.id, {*change.seq, agreed});
        outcomes.insert(theirs.id, outcome);
    }

    // The store never shows a pulled version of a merged text, not even between two awaits: an
    // editor's save landing meanwhile would take it for the other side's edit of its own lines.
    QList<Change> applied = page;
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
        for (qsizetype i = applied.size() - 1; i >= 0; --i)
            if (applied[i].entityId == it.key() && applied[i].op == ChangeOp::upsert && applied[i].object) {
                setMergedText(*applied[i].object, it->text);
                break;
            }
    store->applyRemote(applied);
    for (auto it = outcomes.constBegin(); it != outcomes.constEnd(); ++it) {
        const QUuid id = it.key();
        const Outcome outcome = it.value();
        const auto done = co_await store->perform([&](const WorkspaceStore& s) -> WorkspaceStore::Upserts {
            const std::optional<WorkspaceObject> held = s.object(id);
            if (!held)
                return {};
            const std::optional<QByteArray> now = mergedText(*held);
            // A save made here meanwhile goes on top of the merge.
            QByteArray target = outcome.text;
            if (now && *now != outcome.text && now != outcome.from)
                target = merge(*held, outcome.from, *now, outcome.text).text;
            // Held already and the server's: nothing to push. Otherwise it goes out stamped newer than
            // what was pulled (an edit queued before it would be refused).
            if (now == target && target == outcome.last)
                return {};
            WorkspaceObject edited = *held;
            setMergedText(edited, target);
            edited.updatedAt = editTime(s.versionTime(id), clock->now());
            edited.version =
                std::min(std::max(outcome.version, held->version), std::numeric_limits<qint64>::max() - 1) +
                1;
            return {.objects = {edited}};
        });
        if (outcome.bothChanged > 0 && bothKept) {
            const std::optional<WorkspaceObject> held =
                done.objects.isEmpty() ? store->object(id) : done.objects.first();
            if (held)
                bothKept(*held);
        }
    }

    const bool briefCame = std::any_of(page.begin(), page.end(), [](const Change& c) {
        return c.op == ChangeOp::upsert && c.object && c.object->kind == WorkspaceObjectKind::brief;
    });
    if (briefCame)
        co_await joinBriefs(store, lineage, clock);
    co_await lineage->save();
}

QCoro::Task<> TextMerge::joinBriefs(std::shared_ptr<WorkspaceStore> store,
                                    std::shared_ptr<TextLineage> lineage, std::shared_ptr<Clock> clock) {
    // Two devices that each wrote the project's first brief at once: every device keeps the one
    // with the smaller id, holding both texts (that one's first), and deletes the other, so all
    // write the same.
    QList<WorkspaceObject> briefs;
    for (const WorkspaceObject& o : store->state().objects)
        if (o.kind == WorkspaceObjectKind::brief && !o.deletedAt)
            briefs.append(o);
    if (briefs.size() < 2)
        co_return;
    std::sort(briefs.begin(), briefs.end(),
              [](const WorkspaceObject& a, const WorkspaceObject& b) { return a.id < b.id; });
    WorkspaceObject kept = briefs.first();
    QByteArray text = kept.richText.value_or(QByteArray());
    qint64 version = kept.version;
    for (qsizetype i = 1; i < briefs.size(); ++i) {
        text = merge(kept, std::nullopt, text, briefs[i].richText.value_or(QByteArray()), /*oursFirst=*/true)
                   .text;
        version = std::max(version, briefs[i].version);
    }
    if (kept.richText != text) {
        kept.richText = text;
        kept.updatedAt = editTime(store->versionTime(kept.id), clock->now());
        kept.version = std::min(version, std::numeric_limits<qint64>::max() - 1) + 1;
        co_await store->upsert(kept);
    }
    for (qsizetype i = 1; i < briefs.size(); ++i) {
        const QUuid id = briefs[i].id;
        co_await store->deleteObject(id, deletionTime(store->versionTime(id), clock->now()));
        lineage->forget(id);
    }
}
