/*
 * Holds the passages of one document that the PDF view tracks, each keyed by role, object id and
 * anchor index. rebuild derives them from the full card and cross-reference lists. update
 * recomputes only the named objects. m_entries remembers each object's entries so that their keys
 * can be removed later.
 */
#include "TrackedAnchorSet.h"

#include "workspace/AnnotationMapping.h"
#include "workspace/WorkspaceLists.h"

TrackedAnchorSet::Entries TrackedAnchorSet::entriesOf(const WorkspaceObject& object, List list) const {
    Entries entries;
    const auto track = [&](TrackedAnchorKey::Role role) {
        for (qsizetype i = 0; i < object.anchors.size(); ++i) {
            const WorkspaceAnchor& anchor = object.anchors[i];
            // Anchors on other documents and anchors without a bounding rectangle are skipped; i
            // stays the anchor's index within the object.
            if (anchor.documentId != m_documentId)
                continue;
            if (const auto rect = boundingRect(anchor.quads))
                entries.append(
                    {TrackedAnchorKey{role, object.id, i}, TrackedSource{anchor.pageIndex, *rect}});
        }
    };
    // A comment card yields a Comment entry per anchor, plus a Card entry while the notes stand
    // beside the page.
    if (list == List::Cards) {
        if (object.kind == WorkspaceObjectKind::comment)
            track(TrackedAnchorKey::Role::Comment);
        if (m_notesBesidePage)
            track(TrackedAnchorKey::Role::Card);
    } else {
        track(TrackedAnchorKey::Role::CrossRef);
    }
    return entries;
}

void TrackedAnchorSet::insert(QUuid id, const Entries& entries) {
    for (const auto& [key, source] : entries)
        m_anchors.insert(key, source);
    m_entries.insert(id, entries);
}

void TrackedAnchorSet::rebuild(const QList<WorkspaceObject>& cards, const QList<WorkspaceObject>& crossRefs,
                               QUuid documentId, bool notesBesidePage) {
    m_anchors = {};
    m_entries.clear();
    m_documentId = documentId;
    m_notesBesidePage = notesBesidePage;
    m_built = true;
    for (const WorkspaceObject& object : cards)
        if (const Entries entries = entriesOf(object, List::Cards); !entries.isEmpty())
            insert(object.id, entries);
    for (const WorkspaceObject& object : crossRefs)
        if (const Entries entries = entriesOf(object, List::CrossRefs); !entries.isEmpty())
            insert(object.id, entries);
}

bool TrackedAnchorSet::update(const QSet<QUuid>& ids, const Lookup& lookup) {
    bool changed = false;
    for (const QUuid& id : ids) {
        const std::optional<WorkspaceObject> object = lookup(id);
        Entries entries;
        if (object && WorkspaceLists::isCard(*object))
            entries = entriesOf(*object, List::Cards);
        else if (object && WorkspaceLists::isCrossRef(*object))
            entries = entriesOf(*object, List::CrossRefs);
        const auto was = m_entries.constFind(id);
        // Skips unchanged objects, including ids never tracked that still yield nothing, such as a
        // deleted object or one in neither list.
        if (was == m_entries.cend() ? entries.isEmpty() : *was == entries)
            continue;
        if (was != m_entries.cend()) {
            // Old keys go first so that a changed object leaves no stale anchors; remove also
            // needs the page index.
            for (const auto& [key, source] : *was)
                m_anchors.remove(key, source.pageIndex);
            m_entries.erase(was);
        }
        if (!entries.isEmpty())
            insert(id, entries);
        changed = true;
    }
    return changed;
}
