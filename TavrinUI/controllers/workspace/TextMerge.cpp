#include "TextMerge.h"

#include "rtf/RtfParagraphMerge.h"
#include "text/ParagraphMerge.h"
#include "workspace/EditTime.h"

#include <QHash>

namespace {

QList<QByteArray> lines(const std::optional<QByteArray>& text) {
    return text && !text->isEmpty() ? text->split('\n') : QList<QByteArray>();
}

QList<QByteArray> paragraphsOf(const WorkspaceObject& object, const QByteArray& text) {
    return object.kind == WorkspaceObjectKind::brief ? RtfParagraphMerge::paragraphs(text) : lines(text);
}

// Own pushes a pulled text is compared with, newest first.
constexpr int kMostPushesCompared = 8;

bool isQueued(const WorkspaceStore& store, const QUuid& id) {
    const QList<Change>& outbox = store.outbox();
    return std::any_of(outbox.begin(), outbox.end(), [&](const Change& c) { return c.entityId == id; });
}

} // namespace

TextMerge::TextMerge(QString agreedPath, std::shared_ptr<Clock> clock, BothKept bothKept)
    : m_agreed(std::make_shared<AgreedTexts>(std::move(agreedPath))), m_clock(std::move(clock)),
      m_bothKept(std::move(bothKept)) {}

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

std::optional<QByteArray> TextMerge::baseFor(const WorkspaceObject& theirs, const QByteArray& text,
                                             const QList<AgreedTexts::Version>& known) {
    // Our own push coming back: ours holds it already.
    for (const AgreedTexts::Version& v : known)
        if (v.version == theirs.version && v.text == text)
            return v.text;
    // The newest text pulled before it, which its writer had seen; or one of our pushes that came
    // back before it (its writer may have pulled that and written on) when it is as near to that.
    // A push of ours not yet back was logged after it: its writer cannot have seen that one. Two
    // versions written at once can thus not both be taken as written on the other, so at least one
    // of the two devices merges over what both had, and the other takes that at its next pull.
    std::optional<QByteArray> base;
    for (const AgreedTexts::Version& v : known) {
        if (!v.pushed && v.version < theirs.version) {
            base = v.text;
            break;
        }
    }
    const QList<QByteArray> pulled = paragraphsOf(theirs, text);
    std::optional<QByteArray> push;
    qsizetype pushDistance = 0;
    int compared = 0;
    for (const AgreedTexts::Version& v : known) {
        if (!v.pushed || !v.echoed || v.version >= theirs.version)
            continue;
        const qsizetype distance = ParagraphMerge::distance(paragraphsOf(theirs, v.text), pulled);
        if (!push || distance < pushDistance) {
            push = v.text;
            pushDistance = distance;
        }
        if (distance == 0 || ++compared == kMostPushesCompared)
            break;
    }
    if (push && (!base || pushDistance <= ParagraphMerge::distance(paragraphsOf(theirs, *base), pulled)))
        base = push;
    return base;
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

QCoro::Task<> TextMerge::pushed(QList<Change> changes, QSet<QUuid> accepted) {
    auto agreed = m_agreed;
    co_await agreed->load();
    for (const Change& change : changes) {
        if (change.op != ChangeOp::upsert || !change.object || !accepted.contains(change.entityId))
            continue;
        if (auto text = mergedText(*change.object))
            agreed->note(change.entityId, {change.object->version, *text, true, false});
    }
    co_await agreed->save();
}

QCoro::Task<> TextMerge::applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) {
    auto agreed = m_agreed;
    auto clock = m_clock;
    const BothKept bothKept = m_bothKept;
    co_await agreed->load();

    // What each merged object must hold once the page is applied, and the highest version seen.
    struct Outcome {
        QByteArray text;
        qint64 version = 0;
        int bothChanged = 0;
    };
    QHash<QUuid, Outcome> outcomes;
    for (const Change& change : page) {
        if (change.op != ChangeOp::upsert || !change.object)
            continue;
        const WorkspaceObject& theirs = *change.object;
        const std::optional<QByteArray> text = mergedText(theirs);
        if (!text)
            continue;
        std::optional<QByteArray> ours;
        qint64 version = theirs.version;
        if (const auto it = outcomes.constFind(theirs.id); it != outcomes.constEnd()) {
            ours = it->text;
            version = std::max(version, it->version);
        } else if (const auto held = store->object(theirs.id); held && held->kind == theirs.kind) {
            ours = mergedText(*held);
            version = std::max(version, held->version);
            // Nothing agreed yet (a workspace from before these were kept): a text with no edit
            // waiting to go out is the server's.
            if (ours && agreed->versions(theirs.id).isEmpty() && !isQueued(*store, theirs.id))
                agreed->note(theirs.id, {held->version, *ours});
        }
        if (ours && *ours != *text) {
            const QList<AgreedTexts::Version> known = agreed->versions(theirs.id);
            const std::optional<QByteArray> base = baseFor(theirs, *text, known);
            // Nothing typed here since a text that was pulled, or since the base: theirs, as
            // last-writer-wins has it.
            const bool untouched =
                base == ours || std::any_of(known.begin(), known.end(),
                                            [&](const auto& v) { return !v.pushed && v.text == *ours; });
            // Ours is on the server before theirs (pulled, or a push of ours the pull brought back):
            // both devices then put the same text first and end with the same merge.
            const bool oursLogged = std::any_of(known.begin(), known.end(), [&](const auto& v) {
                return v.text == *ours && (!v.pushed || v.echoed);
            });
            const Merged merged = untouched ? Merged{*text} : merge(theirs, base, *ours, *text, oursLogged);
            Outcome& outcome = outcomes[theirs.id];
            outcome.text = merged.text;
            outcome.version = version;
            outcome.bothChanged += merged.bothChanged;
        } else {
            outcomes[theirs.id] = {*text, version, outcomes.value(theirs.id).bothChanged};
        }
        agreed->note(theirs.id, {theirs.version, *text});
    }

    store->applyRemote(page);
    for (auto it = outcomes.constBegin(); it != outcomes.constEnd(); ++it) {
        std::optional<WorkspaceObject> held = store->object(it.key());
        if (!held || mergedText(*held) == it->text)
            continue;
        WorkspaceObject edited = *held;
        setMergedText(edited, it->text);
        edited.updatedAt = editTime(store->versionTime(it.key()), clock->now());
        edited.version = std::min(it->version, std::numeric_limits<qint64>::max() - 1) + 1;
        co_await store->upsert(edited);
        if (it->bothChanged > 0 && bothKept)
            bothKept(edited);
    }
    co_await agreed->save();
}
