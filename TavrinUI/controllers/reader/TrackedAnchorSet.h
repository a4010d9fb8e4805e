#pragma once

#include "pdf/TrackedAnchorKey.h"
#include "pdf/TrackedPassages.h"
#include "pdf/TrackedSource.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

// What TrackedAnchors::compute() gives, kept in step with the workspace by the objects each change
// names: an edit that leaves an object's passages as they were leaves the set (and every copy of it
// handed out) untouched, so that the page does not work out every passage's position again; one that
// moves them copies only the pages they leave and enter.
class TrackedAnchorSet {
public:
    using Lookup = std::function<std::optional<WorkspaceObject>(QUuid)>;

    // The whole set, from the workspace's lists.
    void rebuild(const QList<WorkspaceObject>& cards, const QList<WorkspaceObject>& crossRefs,
                 QUuid documentId, bool notesBesidePage);
    // Brings the entries of the objects in `ids` to what `lookup` holds now (nothing: the object is
    // gone); true when the set changed.
    bool update(const QSet<QUuid>& ids, const Lookup& lookup);

    bool isBuilt() const { return m_built; }
    bool notesBesidePage() const { return m_notesBesidePage; }
    const TrackedPassages& anchors() const { return m_anchors; }

private:
    using Entries = QList<std::pair<TrackedAnchorKey, TrackedSource>>;
    enum class List { Cards, CrossRefs };
    // The entries of an object of the workspace's cards or cross-references.
    Entries entriesOf(const WorkspaceObject& object, List list) const;
    void insert(QUuid id, const Entries& entries);

    TrackedPassages m_anchors;
    // Each object's entries in m_anchors.
    QHash<QUuid, Entries> m_entries;
    QUuid m_documentId;
    bool m_notesBesidePage = false;
    bool m_built = false;
};
