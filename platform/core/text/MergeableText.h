#pragma once

#include "ParagraphContent.h"
#include "ParagraphId.h"
#include "ParagraphIdSource.h"
#include "ParagraphRevision.h"
#include "VersionVector.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

// A freely typed text (the brief, a card's lines) as a list of paragraphs with identities, together with
// the facts that let two computers' versions of it be merged by identity, never by comparing texts:
//
// - Order: a paragraph records, when it is made, the paragraph it was typed after (none: at the start)
//   and an order stamp higher than every stamp its writer had seen. The text is the paragraphs in
//   this order: each paragraph, then the paragraphs typed after it, newest stamp first, each followed
//   by its own (as the sequence types of RGA and Yjs order their elements). A deleted paragraph stays
//   as a tombstone, without text, so that those typed after it keep their place.
// - Content: each paragraph holds its latest revisions (ParagraphRevision); one made over another
//   replaces it. Revisions made at the same time on two computers are merged inside the paragraph
//   where a word neither changed lies between their changes; a deletion made at the same time as an
//   edit keeps the edit; where two edits overlap or touch, the paragraph shows the first of them (an
//   order every computer agrees on) and each other one shows as a twin: a paragraph right after it
//   whose identity follows from the pair. A paragraph edited while a join carried its text into the
//   paragraph before shows as a twin of that one.
//   What shows is a function of the revisions held, so every computer that holds the same ones shows
//   the same text; a save that keeps a twin makes it a paragraph of its own, and what another
//   computer made over the twin's version without knowing that goes on there. The same edit made on
//   two computers shows once. Every computer that shows a twin says that both versions were kept.
//
// Merging two states is the union of their facts: merging is commutative, associative and
// idempotent, so computers that took in the same states show the same text, whatever the order. A
// value type; no Qt GUI.
class MergeableText {
public:
    struct Paragraph {
        ParagraphId id{};
        ParagraphContent content{};

        bool operator==(const Paragraph&) const = default;
    };
    using Replica = VersionVector::Replica;

    // Past this many tombstones beyond twice the paragraphs shown plus kSpareTombstones, the oldest
    // that no paragraph follows are dropped: a computer that still shows such a paragraph, unchanged
    // since before its deletion, brings it back.
    static constexpr qsizetype kSpareTombstones = 1000;

    MergeableText() = default;

    // A text whose facts are not known (an older program's, or one written before identities): its
    // paragraphs in order, each made new, with the identity it carries when it has a unique one, else
    // one derived from `seed` and its place, the same on every computer that reads the same text.
    static MergeableText made(const QList<Paragraph>& paragraphs, quint64 seed);

    // The paragraphs shown, in order.
    const QList<Paragraph>& paragraphs() const { return m_shown; }
    // Twins shown (paragraphs kept as a second version of another).
    qsizetype twinCount() const { return m_twins.size(); }
    // The paragraph that the shown paragraph `id` is a second version of; null when it is none's.
    ParagraphId twinOf(ParagraphId id) const { return m_twins.value(id).of; }

    // The other state's facts taken in. Returns how many twins this one shows now that it did not
    // before (made here, or made by the other).
    qsizetype merge(const MergeableText& other);

    // A save made here: `from` is what the edit was made on (the text last shown to the editor),
    // `to` the edited text, both with the paragraphs' identities. A paragraph of `from` missing from
    // `to` was deleted here, one whose content differs was changed here, a new identity was typed
    // after the paragraph before it in `to`. What a merge brought since `from` stays: a paragraph it
    // changed is merged with the edit inside the paragraph, or kept as a twin beside it; one it
    // changed and the edit deleted stays. A twin `from` showed becomes a paragraph of its own when
    // `to` keeps it, and goes when `to` does not; one it did not show, or showed and left as it was,
    // stays, also when the edit changed or deleted the paragraph it is a twin of. A paragraph of `to`
    // that `from` did not show but this text holds (an undo brings it back) takes the place where it
    // was made; a twin a save took away that `to` brings back is a twin again. A paragraph deleted
    // whose text the paragraph kept before it now holds was joined there. Paragraphs made anew take
    // their identities from `ids`. Returns the twins made.
    qsizetype save(const QList<Paragraph>& from, const QList<Paragraph>& to, Replica writer,
                   const ParagraphIdSource& ids = {});

    // A text that arrives without its facts (`text`, paragraph by paragraph: another program wrote it,
    // or a server dropped its record) taken as what the server held after `server` (the server's
    // state before it, as known here; none: not known). Paragraphs `server` showed that the text holds
    // keep their identity; in another order they take the text's place as new ones (this computer's own
    // only when it holds them as `server` showed them, else they stay where they are; moved, they stay
    // its own); one it shows changed (most of it kept at its ends) keeps its identity with the text's
    // content (a guess: beside, never merged inside the paragraph with, a version `local` holds that
    // `server` does not); one it lacks is deleted by the text's writer, unless this computer (`self`, or
    // a writer of its own for the
    // paragraph) wrote it: what the text's writer knew of it is not known, so both stay (`answer`). The
    // rest are new, unless this state (`local`) or `own`
    // (texts this computer sent) already holds that very content. `seed` tells the text apart, alike on
    // every computer; `arrival` tells apart two arrivals of the same text (the server's log entry: its
    // time and version), alike on every computer too. `twoVersions`: merged here, the text may show two
    // versions of one paragraph (one of this computer's kept though the text lacks it, or a new one that
    // reads mostly as another shown, or as what one shown here read before its last change or in
    // `earlier` or `own`), to be said as both versions kept. `earlier`: the server's texts before
    // `server` as known here, oldest first; a paragraph `server` shows as this computer last wrote it, where
    // that writing brought back what one of them showed (an undo), is changed by the text over that one: both
    // versions stay (answered). One this computer last wrote that the text shows as one of them showed it
    // before that writing was not seen by the text's writer: it stays as written here (answered).
    // `generation`: that of the record `earlier` comes from (keepBroughtBack).
    struct Guess;
    static Guess guessed(const QList<ParagraphContent>& text, const MergeableText* server,
                         const MergeableText& local, const QList<MergeableText>& own, Replica self,
                         quint64 seed, quint64 arrival = 0, const QList<MergeableText>& earlier = {},
                         quint64 generation = 0);

    // After a save here (`from`: what it was made on): each paragraph it changed or brought back that
    // now shows this computer's writing with the text one of `server` showed (the server's texts as known
    // here, oldest first), which knew nothing of that writing (an undo), keeps what that paragraph was
    // made knowing there, with the `generation` of the record those texts came from. A text arriving
    // later without its facts is then matched as guessed() does with such an earlier text once that
    // record was lost (guessed()'s `generation` differs); while it is kept, its own earlier texts tell.
    void keepBroughtBack(const QList<Paragraph>& from, const QList<MergeableText>& server, Replica self,
                         quint64 generation);
    // `table` (encode()) without what only this computer keeps (keepBroughtBack): what leaves it.
    static QByteArray shared(QByteArrayView table);

    // The paragraphs `other` holds that this state holds no fact of, taken in with their facts; what this
    // state holds of the others stays as it is. (A text this computer sent, come back after the server
    // took in lines it never knew: they were not deleted by it.)
    void takeUnknown(const MergeableText& other);

    // Whether every paragraph this one shows is shown by `other` with the same content and every
    // revision it holds is held or replaced there: merging this into `other` changes nothing.
    bool isWithin(const MergeableText& other) const;

    // Whether the paragraph shown as `id` shows a version `self` wrote (under its number or a writer of
    // its own for the paragraph).
    bool showsWrittenBy(ParagraphId id, Replica self) const;

    // Facts only, without the contents shown: a compact text (ASCII, no braces or backslashes) that
    // decode() reads back over the same paragraphs.
    QByteArray encode() const;
    // The state `table` (encode()) describes, over the paragraphs shown (those without an identity take
    // the one the table gives in their place); nothing when the table is not one this reads, or does
    // not describe exactly these paragraphs (another program rewrote them).
    static std::optional<MergeableText> decode(QByteArrayView table, const QList<Paragraph>& shown);

    bool operator==(const MergeableText& other) const;

private:
    struct Entry {
        ParagraphId after{};
        quint64 stamp = 0;
        ParagraphId twinOf{}; // made from a twin of this paragraph
        QList<ParagraphRevision> revisions{};
        // Resolved from the revisions:
        bool live = false;
        ParagraphContent shown{};
        // What the revisions shown (or deleted) were made knowing; a revision over the paragraph as
        // shown is made over it.
        VersionVector over{};
        // Revisions that show as twins.
        QList<ParagraphRevision> twins{};
        // Revisions not shown again because they read as a twin (the same edit made on two computers),
        // with the key of the twin's revision: they leave with it.
        QList<std::pair<quint64, ParagraphRevision>> alike{};
        // Shown by an edit made while a join carried its text into another paragraph (a deletion
        // with a base): a second version of that text.
        bool carried = false;

        bool operator==(const Entry&) const = default;
    };

    void resolve(const QList<ParagraphId>& touched);
    void resolveAll();
    void resolveEntry(Entry& entry);
    void order();
    void dropTombstones();
    ParagraphRevision revisionOver(const Entry& entry, Replica writer, bool deleted,
                                   const ParagraphContent& content);
    // The version twin `twin` shows leaving the paragraph it is a twin of (deleted, or made a paragraph
    // of its own): a deletion made over that version alone, by a writer of its own for the twin (this
    // computer's count would replace this computer's versions there too), alike wherever it is made.
    ParagraphRevision leaving(ParagraphId twin, const ParagraphRevision& shows);
    // Twin `twin` of paragraph `of` leaving it (deleted, or made a paragraph of its own): the version it
    // shows and those that read as it leave, each as where it shows as the twin.
    void twinLeaves(ParagraphId twin, ParagraphId of);
    // The writer of that deletion for twin `twin` (named again in the versions of what is made over it).
    static Replica leavingWriter(ParagraphId twin);
    ParagraphRevision revisionMade(Replica writer, const ParagraphContent& content);
    // Who makes a revision of paragraph `id` made knowing `known`: `writer`, unless its count would
    // count as known a version of `kept` (twins the editor showed and left standing: its own among
    // them, made under the same writer), then a writer of its own derived from it for the paragraph.
    Replica writerOver(ParagraphId id, const VersionVector& known, const QList<ParagraphRevision>& kept,
                       Replica writer) const;
    // The writer of its own that writerOver() derives from `writer` for paragraph `id`.
    static Replica ownWriter(Replica writer, ParagraphId id);
    // Whether `r` of paragraph `entry` (`id`) was made by `self`, under its number or a writer of its
    // own for the paragraph (each twin kept blocks one writer: no more of them than revisions held).
    static bool madeBy(const Entry& entry, ParagraphId id, const ParagraphRevision& r, Replica self);
    // The revision by `self` that paragraph `entry` (`id`) shows, if it is shown and shows one.
    static const ParagraphRevision* shownFrom(const Entry& entry, ParagraphId id, Replica self);
    static ParagraphId derivedId(quint64 seed, quint64 a, quint64 b);
    static ParagraphId twinId(ParagraphId of, const ParagraphRevision& revision);

    QHash<ParagraphId, Entry> m_entries;
    VersionVector m_clock;         // every count seen
    quint64 m_stamp = 0;           // the highest stamp seen
    QList<ParagraphId> m_sequence; // every paragraph held, tombstones included, in order
    QList<Paragraph> m_shown;
    // The twins shown: the paragraph each is a twin of, and the revision it shows when it is not a
    // paragraph held (one a save kept).
    struct Twin {
        ParagraphId of;
        std::optional<ParagraphRevision> shows;
    };
    QHash<ParagraphId, Twin> m_twins;
    // keepBroughtBack(): per paragraph, the key of this computer's revision that brought the server's
    // text back and what the server's paragraph was made knowing. A fact of what this computer saw, not
    // of the text: no part of equality, and it never leaves this computer (shared()).
    struct BroughtBack {
        quint64 key = 0;
        VersionVector over{};
        quint64 generation = 0;
    };
    QHash<ParagraphId, BroughtBack> m_broughtBack;
};

struct MergeableText::Guess {
    MergeableText text;
    bool twoVersions = false;
    // A paragraph this computer wrote that the text lacks is kept: the text's writer may never have
    // seen it, so the server's text is answered with this computer's, which holds it.
    bool answer = false;
};
