#pragma once

#include "core/Clock.h"
#include "sync/workspace/PullMerge.h"
#include "sync/workspace/TextLineage.h"
#include "sync/workspace/WorkspaceDamage.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// Keeps the free text typed on two devices at the same time: the brief (its rich text) and the
// text of comments and excerpts, merged paragraph by paragraph (the brief) or line by line (a card)
// over the version both sides were made on, known, not guessed.
//
// Every push of such a text says which entry of the server's log its version was made on
// (`WorkspaceObject::editedOn`). Every device takes in the log's entries of the text in order and
// works out from each the same version: the entry merged with the version before it over the one it
// was made on (`fold`), kept by sequence number (TextLineage). The text held here is always made on
// the newest version taken in, so a pulled entry is merged into it over exactly that version; the
// result, when it is not what last-writer-wins left, is written as a local edit, newer than both, and
// pushed like any edit. Where a version is not known (an entry from an older program, a record of
// versions lost or damaged), both versions are kept, and said so. Other objects and links, and
// deletions, go by last-writer-wins as before.
class TextMerge final : public PullMerge {
public:
    // Called with the object whose two versions of one stretch were both kept.
    using BothKept = std::function<void(const WorkspaceObject&)>;
    // Called when the record of versions was found damaged and kept aside.
    using Damaged = std::function<void(const WorkspaceDamage&)>;

    TextMerge(QString lineagePath, std::shared_ptr<Clock> clock, BothKept bothKept, Damaged damaged = {});

    QCoro::Task<QList<Change>> prepare(QList<Change> changes) override;
    bool pullFirst() const override { return m_lineage->anyInDoubt(); }
    QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) override;
    QCoro::Task<> caughtUp() override;

    // The text of an object this merges (the brief's RTF, a card's text as UTF-8); nothing for
    // another object.
    static std::optional<QByteArray> mergedText(const WorkspaceObject& object);
    static void setMergedText(WorkspaceObject& object, const QByteArray& text);

    struct Merged {
        QByteArray text;
        int bothChanged = 0;
    };
    // The object's text: ours and theirs merged over base (none: both kept whole, what they share
    // once). Where both wrote in one place, theirs comes first, unless `oursFirst`.
    static Merged merge(const WorkspaceObject& object, const std::optional<QByteArray>& base,
                        const QByteArray& ours, const QByteArray& theirs, bool oursFirst = false);

private:
    std::shared_ptr<TextLineage> m_lineage;
    std::shared_ptr<Clock> m_clock;
    BothKept m_bothKept;
    Damaged m_damaged;
    QCoro::Task<> load();
    static QCoro::Task<> joinBriefs(std::shared_ptr<WorkspaceStore> store,
                                    std::shared_ptr<TextLineage> lineage, std::shared_ptr<Clock> clock);
};
