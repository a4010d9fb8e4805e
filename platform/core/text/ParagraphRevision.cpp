/*
 * Finds where two texts of a paragraph differ, rebuilds a revision's base text from its stretches,
 * and merges revisions made at the same time inside one paragraph. between() yields the single
 * differing stretch widened to whole words. baseContent() undoes stretches on the content and
 * applied() redoes them on a base. united() sorts stretches and accepts them only when base
 * letters or digits separate each pair. with() first brings two revisions onto one base; it and
 * mergeInside() then rely on united() and applied().
 */
#include "ParagraphRevision.h"

#include "StableHash.h"

#include <algorithm>

namespace {

void append(ParagraphContent& to, const ParagraphContent& piece) {
    to.text += piece.text;
    to.runs += piece.runs;
}

// Sorted by place and apart: a word neither changed lies between any two (two changes at one place
// cannot be ordered, and changes of neighbouring words read as one: a rewrite that happens to keep
// the paragraph's last word is no change beside an edit of that word); one writer's revision counted
// once. Nothing when they do not lie apart.
std::optional<QList<ParagraphStretch>> united(QList<ParagraphStretch> stretches,
                                              const ParagraphContent& base) {
    std::sort(stretches.begin(), stretches.end(), [](const ParagraphStretch& a, const ParagraphStretch& b) {
        return std::tie(a.from, a.to, a.writer, a.count) < std::tie(b.from, b.to, b.writer, b.count);
    });
    QList<ParagraphStretch> out;
    for (const ParagraphStretch& s : stretches) {
        // A stretch with the same writer and revision as one already kept is the same change seen
        // twice. It is kept once if identical; if it differs, united() yields nothing.
        const auto same = std::find_if(out.begin(), out.end(), [&](const ParagraphStretch& o) {
            return o.writer == s.writer && o.count == s.count;
        });
        if (same != out.end()) {
            if (!(*same == s))
                return std::nullopt;
            continue;
        }
        // The gap must be non-empty and hold a letter or digit of base. With last.to 5, a next
        // stretch from 8 over " a " passes, but one from 5, or a gap of spaces only, fails.
        if (!out.isEmpty() && !(out.last().to < s.from &&
                                std::any_of(base.text.begin() + out.last().to, base.text.begin() + s.from,
                                            [](QChar c) { return c.isLetterOrNumber(); })))
            return std::nullopt;
        out.append(s);
    }
    return out;
}

} // namespace

ParagraphStretch ParagraphStretch::between(const ParagraphContent& base, const ParagraphContent& text,
                                           VersionVector::Replica writer, quint64 count) {
    const QList<quint32> baseLooks = base.looks(), textLooks = text.looks();
    const auto same = [&](qsizetype i, qsizetype j) {
        return base.text[i] == text.text[j] &&
               (baseLooks.isEmpty() || textLooks.isEmpty() || baseLooks[i] == textLooks[j]);
    };
    // The suffix is capped at what the prefix leaves of the shorter text, so the two never
    // overlap.
    const qsizetype shorter = std::min(base.size(), text.size());
    qsizetype start = 0;
    while (start < shorter && same(start, start))
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && same(base.size() - 1 - end, text.size() - 1 - end))
        ++end;
    // Whole words: a change that only a letter or two of a word sets apart from another is one with
    // it (an edit at a word's end, or a rewrite that happens to end in the same letter).
    const auto inWord = [](QChar c) {
        return c.isLetterOrNumber();
    };
    // Example: base "the cat" and text "the cap" give prefix 6 and suffix 0. start then backs up
    // to 4, so the stretch is from 4 to 7, was "cat", now "cap".
    while (start > 0 && inWord(base.text[start - 1]))
        --start;
    // This drops suffix characters until the suffix starts at a non-word character, so a word it
    // cut into joins the stretch.
    while (end > 0 && inWord(base.text[base.size() - end]))
        --end;
    return {writer,
            count,
            start,
            base.size() - end,
            base.mid(start, base.size() - end),
            text.mid(start, text.size() - end)};
}

QList<ParagraphStretch> ParagraphStretch::changes(const ParagraphContent& base, const ParagraphContent& text,
                                                  VersionVector::Replica writer, quint64 count) {
    if (base == text)
        return {};
    return {between(base, text, writer, count)};
}

quint64 ParagraphRevision::key() const {
    // StableHash mixes its values in sequence, so every computer must add these four in this order
    // to get the same key.
    return StableHash().add(writer).add(count()).add(deleted ? 1 : 0).add(content.checksum()).value();
}

std::optional<ParagraphContent> ParagraphRevision::baseContent() const {
    if (!base)
        return std::nullopt;
    ParagraphContent out;
    qsizetype at = 0, shift = 0;
    for (const ParagraphStretch& s : stretches) {
        // shift is how much longer content is than base before this stretch. A first stretch from
        // 2 to 3 whose now has 3 characters makes shift 2, so a next stretch at base 4 sits at
        // content 6.
        const qsizetype start = s.from + shift;
        if (start < at || start + s.now.size() > content.size())
            return std::nullopt;
        append(out, content.mid(at, start));
        append(out, s.was);
        at = start + s.now.size();
        shift += s.now.size() - (s.to - s.from);
    }
    append(out, content.mid(at, content.size()));
    // An emptied text keeps one run with the first look, so the paragraph's look survives.
    if (out.text.isEmpty() && content.hasLooks())
        out.runs = {{0, content.runs.first().look}};
    out.normalise();
    return out;
}

CombinedRevisions CombinedRevisions::of(const ParagraphRevision& revision) {
    return {revision.base, revision.baseContent().value_or(ParagraphContent()), revision.stretches,
            revision.content};
}

std::optional<CombinedRevisions> CombinedRevisions::with(const ParagraphRevision& revision) const {
    if (revision.content == text)
        return *this;
    if (!base || !revision.base)
        return std::nullopt;
    const std::optional<ParagraphContent> theirBase = revision.baseContent();
    if (!theirBase)
        return std::nullopt;
    CombinedRevisions out;
    QList<ParagraphStretch> all;
    // With the same base, both stretch lists apply to baseText directly, so the rebuilt base must
    // match it exactly.
    if (*base == *revision.base) {
        if (*theirBase != baseText)
            return std::nullopt;
        out.base = base;
        out.baseText = baseText;
        all = stretches + revision.stretches;
    } else if (base->isWithin(*revision.base)) {
        out.base = base;
        out.baseText = baseText;
        all = stretches;
        // One that changed nothing of its own base adds nothing where that base reads as this one's.
        if (!revision.stretches.isEmpty() || revision.content != baseText)
            all.append(
                ParagraphStretch::between(baseText, revision.content, revision.writer, revision.count()));
    } else if (revision.base->isWithin(*base)) {
        // Their base is the older one, so it becomes the shared base. Our current text turns into
        // one stretch over it, credited to our first stretch's writer and count, or 0 and 0 when
        // we have none.
        out.base = revision.base;
        out.baseText = *theirBase;
        all = revision.stretches;
        const ParagraphStretch& first = stretches.isEmpty() ? ParagraphStretch() : stretches.first();
        if (!stretches.isEmpty() || text != *theirBase)
            all.append(ParagraphStretch::between(*theirBase, text, first.writer, first.count));
    } else {
        return std::nullopt;
    }
    std::optional<QList<ParagraphStretch>> apart = united(std::move(all), out.baseText);
    if (!apart)
        return std::nullopt;
    out.stretches = std::move(*apart);
    out.text = applied(out.baseText, out.stretches);
    return out;
}

ParagraphContent CombinedRevisions::applied(const ParagraphContent& base,
                                            const QList<ParagraphStretch>& stretches) {
    ParagraphContent out;
    qsizetype at = 0;
    for (const ParagraphStretch& s : stretches) {
        append(out, base.mid(at, s.from));
        append(out, s.now);
        at = s.to;
    }
    append(out, base.mid(at, base.size()));
    if (out.text.isEmpty() && base.hasLooks())
        out.runs = {{0, base.runs.first().look}};
    out.normalise();
    return out;
}

std::optional<ParagraphContent> mergeInside(const ParagraphContent& base, const ParagraphContent& ours,
                                            const ParagraphContent& theirs) {
    if (ours == theirs || theirs == base)
        return ours;
    if (ours == base)
        return theirs;
    std::optional<QList<ParagraphStretch>> apart = united(
        {ParagraphStretch::between(base, ours, 1, 1), ParagraphStretch::between(base, theirs, 2, 1)}, base);
    if (!apart)
        return std::nullopt;
    return CombinedRevisions::applied(base, *apart);
}
