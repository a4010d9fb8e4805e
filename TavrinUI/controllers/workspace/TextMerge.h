#pragma once

#include "TextTurns.h"
#include "core/Clock.h"
#include "sync/workspace/MergeRecord.h"
#include "sync/workspace/PullMerge.h"
#include "sync/workspace/WorkspaceDamage.h"
#include "sync/workspace/WorkspaceObject.h"

#include <functional>
#include <memory>

// Keeps the free text typed on two computers at the same time (the brief, the text of comments and
// excerpts) by merging each pulled version of it into the one held here by paragraph identity
// (MergeableText, FreeText): every version carries its facts, so the merge needs no base version and
// no order of the server's log, and every computer that took in the same versions shows the same text.
// What the merge adds to what the server holds is written as a local edit, newer than both, and pushed
// like any edit; once nobody types, every computer holds the server's text.
//
// Where a pulled version lacks its facts (a server that dropped a card's record, a brief another
// program wrote), its paragraphs are matched to the server's text before it as known here
// (MergeRecord), and to what this computer holds or sent with that very content; nothing is multiplied,
// and where that leaves two versions of a paragraph, both are kept and said so. One whose version is not
// above that text's was written without having seen it (each edit is stamped above every version taken
// in): it is matched to an earlier text of the server instead (to none where none is known here and it
// lacks a line this computer wrote there), and what the unseen one changed stays.
// So is one with a higher version that shows typed on a line the server's text deleted since an earlier
// text, and nothing that text brought since.
//
// A card deleted on one computer while a line was typed into it on another comes back with the line:
// on the computer that typed it when the deletion arrives before the server ever held the line, and on
// the one that deleted it when the server held a version it had not seen.
//
// A text the reader refuses (a brief past its bounds) shows no paragraph: it is never merged, so never
// written empty or shortened. What this computer holds of it stays as it is, and is said so; a version
// pulled where nothing is held is stored as it came; it leaves for the server as it is.
//
// Merges and the record's coding run on the thread pool; the store is written between two awaits, in
// the text's turn (TextTurns), which saves made here take too. Other objects and links go by
// last-writer-wins as before.
class TextMerge final : public PullMerge {
public:
    // Called with an object that now shows a version of a paragraph kept beside another.
    using BothKept = std::function<void(const WorkspaceObject&)>;
    // Called when the record was found damaged and kept aside.
    using Damaged = std::function<void(const WorkspaceDamage&)>;
    // Called with a text this computer holds and kept as it is, unmerged, in place of another version
    // pulled of it: one of the two is one the reader refuses (FreeText::Read).
    using Unread = std::function<void(const WorkspaceObject&)>;

    // `recordPath` empty: the record is kept in memory only. `device` names this computer as a
    // replica of the texts; `workspace` the workspace the record belongs to.
    TextMerge(QString recordPath, quint64 device, QString workspace, std::shared_ptr<Clock> clock,
              std::shared_ptr<TextTurns> turns, BothKept bothKept, Damaged damaged = {}, Unread unread = {});
    ~TextMerge() override;

    QCoro::Task<QList<Change>> prepare(QList<Change> changes) override;
    QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) override;

    // `before`, a text held here, is about to be edited here. Where the record knows nothing of it (it
    // was lost or damaged, or came from an older program) and no change of it waits to be pushed, it is
    // the server's text: kept as an earlier one, so that a line this edit or a later one brings back (an
    // undo) is known to have shown so there. At most one text per object edited so, once: the record's
    // growth is bounded by what is edited here, and opening the workspace walks nothing.
    QCoro::Task<> editing(std::shared_ptr<WorkspaceStore> store, WorkspaceObject before);

    // The texts of `object` the record knows the server held or was sent from here (after editing()),
    // those held last, each as `object` showing it: what a save here may bring back
    // (MergeableText::keepBroughtBack).
    QList<WorkspaceObject> serverTexts(const WorkspaceObject& object) const;
    // The record's generation (MergeRecord::generation), kept with what a save learns of those texts.
    quint64 recordGeneration() const;

    // A card about to be deleted here at `at`, as it is: text typed into it elsewhere that it never
    // held brings it back.
    void deleting(const WorkspaceObject& card, const QDateTime& at);

private:
    QCoro::Task<> load();
    static QCoro::Task<> joinBriefs(std::shared_ptr<WorkspaceStore> store, std::shared_ptr<Clock> clock,
                                    BothKept bothKept);

    std::shared_ptr<MergeRecord> m_record;
    quint64 m_device;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TextTurns> m_turns;
    BothKept m_bothKept;
    Damaged m_damaged;
    Unread m_unread;
    // False once destroyed, for what it started.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
