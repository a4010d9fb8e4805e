#pragma once

#include "core/Clock.h"
#include "sync/workspace/AgreedTexts.h"
#include "sync/workspace/PullMerge.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// Keeps the free text typed on two devices at the same time: the brief (its rich text) and the
// text of comments and excerpts. A pulled version that differs from the text held here is merged
// paragraph by paragraph (the brief) or line by line (a card) over the agreed text it descends
// from (baseFor(): the newest pulled one with a lower version, or one of our pushes when it is
// nearer to that; none: empty), before the page is applied; when the result is not what
// last-writer-wins left, it is written as a local edit, newer than both versions, and pushed like
// any edit. Other objects and links, and deletions, go by last-writer-wins as before.
class TextMerge final : public PullMerge {
public:
    // Called with the object whose two versions were both kept (a stretch changed on both sides).
    using BothKept = std::function<void(const WorkspaceObject&)>;

    TextMerge(QString agreedPath, std::shared_ptr<Clock> clock, BothKept bothKept);

    QCoro::Task<> pushed(QList<Change> changes, QSet<QUuid> accepted) override;
    QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) override;

    // The text of an object this merges (the brief's RTF, a card's text as UTF-8); nothing for
    // another object.
    static std::optional<QByteArray> mergedText(const WorkspaceObject& object);
    static void setMergedText(WorkspaceObject& object, const QByteArray& text);

    struct Merged {
        QByteArray text;
        int bothChanged = 0;
    };
    // The object's text: ours and theirs merged over base (none: empty). Where both wrote in one
    // place, the text the server logged first comes first: theirs, unless ours (`oursFirst`).
    static Merged merge(const WorkspaceObject& object, const std::optional<QByteArray>& base,
                        const QByteArray& ours, const QByteArray& theirs, bool oursFirst = false);
    // The text a pulled version `text` of `theirs` is merged over, of the agreed ones (none: empty).
    static std::optional<QByteArray> baseFor(const WorkspaceObject& theirs, const QByteArray& text,
                                             const QList<AgreedTexts::Version>& known);

private:
    std::shared_ptr<AgreedTexts> m_agreed;
    std::shared_ptr<Clock> m_clock;
    BothKept m_bothKept;
};
