#pragma once

#include "ParagraphContent.h"
#include "VersionVector.h"

#include <QList>
#include <optional>

// What one writer changed in a paragraph: [from, to) of the text it was made on (its base) replaced
// by `now`. `was` is the base's text there, so that the base can be worked out from the new text.
struct ParagraphStretch {
    VersionVector::Replica writer = 0;
    quint64 count = 0; // the writer's revision that made it
    qsizetype from = 0;
    qsizetype to = 0;
    ParagraphContent was{};
    ParagraphContent now{};

    bool operator==(const ParagraphStretch&) const = default;

    // One stretch from `base` to `text`: what lies between their common start and their common end,
    // widened to whole words.
    static ParagraphStretch between(const ParagraphContent& base, const ParagraphContent& text,
                                    VersionVector::Replica writer, quint64 count);
    // What `text` changed of `base`: nothing where they are the same (a revision that only took a twin
    // away changed no word of the paragraph, so it lies apart from every change), else between().
    static QList<ParagraphStretch> changes(const ParagraphContent& base, const ParagraphContent& text,
                                           VersionVector::Replica writer, quint64 count);
};

// One version of a paragraph's content (or its deletion) as one writer made it: `version` counts the
// revisions of every writer it was made knowing, its writer's own included (so the writer's count in
// it names it). A revision made over another (a larger version) replaces it; two made at the same
// time are merged inside the paragraph where both were made over one text and changed apart, with a
// word neither changed between them (their stretches), else both are kept.
struct ParagraphRevision {
    VersionVector version{};
    VersionVector::Replica writer = 0;
    bool deleted = false;
    ParagraphContent content{};
    // The version of the text it was made over, when known (none: a paragraph made new), and what it
    // changed there, in order and apart. A deletion has one only when its text went on in another
    // paragraph (a join); a stretch, holding that text, only when it became that paragraph's whole text.
    std::optional<VersionVector> base{};
    QList<ParagraphStretch> stretches{};

    bool operator==(const ParagraphRevision&) const = default;

    quint64 count() const { return version.of(writer); }
    // What sets it apart from every other revision, alike on every computer.
    quint64 key() const;
    // The text it was made over, worked out from its content and stretches; nothing without a base.
    std::optional<ParagraphContent> baseContent() const;
};

// Revisions made at the same time combined into one text: the base they share, each one's stretches
// (apart), and the text they make together.
struct CombinedRevisions {
    std::optional<VersionVector> base{};
    ParagraphContent baseText{};
    QList<ParagraphStretch> stretches{};
    ParagraphContent text{};

    static CombinedRevisions of(const ParagraphRevision& revision);
    // `revision` added, when it was made over a text this one's base is or was made over, and its
    // changes lie apart from these: a word neither changed between any two.
    std::optional<CombinedRevisions> with(const ParagraphRevision& revision) const;

    // The text `stretches` (sorted, apart) make of `base`.
    static ParagraphContent applied(const ParagraphContent& base, const QList<ParagraphStretch>& stretches);
};

// The three-way merge inside one paragraph of two texts made over `base`: both changes when a word
// neither changed lies between them, else nothing.
std::optional<ParagraphContent> mergeInside(const ParagraphContent& base, const ParagraphContent& ours,
                                            const ParagraphContent& theirs);
