#include "DocumentMarkup.h"

#include "workspace/AnnotationMapping.h"
#include "workspace/PreferredObject.h"
#include "workspace/WorkspaceController.h"

#include <QPointer>

namespace {

QMap<qint64, QByteArray> toMap(const QHash<qint64, QByteArray>& ink) {
    QMap<qint64, QByteArray> map;
    for (auto it = ink.cbegin(); it != ink.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QSet<ReaderAnnotation> annotationSet(const QMap<qint64, QList<ReaderAnnotation>>& byPage) {
    QSet<ReaderAnnotation> set;
    for (const auto& page : byPage)
        for (const ReaderAnnotation& a : page)
            set.insert(a);
    return set;
}

// The pages whose ink differs between the two maps.
QSet<qint64> changedPages(const QMap<qint64, QByteArray>& before, const QMap<qint64, QByteArray>& after) {
    QSet<qint64> pages;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value() || !before.contains(it.key()))
            pages.insert(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            pages.insert(it.key());
    return pages;
}

} // namespace

DocumentMarkup::DocumentMarkup(std::shared_ptr<WorkspaceController> workspace, LibraryDocument document,
                               std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_workspace(std::move(workspace)), m_document(std::move(document)),
      m_clock(clock ? std::move(clock) : Clock::system()), m_store(new AnnotationStore({}, this)) {
    // The controller names the documents whose markup changed, then the objects: only those are
    // looked at, so that a highlight added beside thousands does not copy them all again.
    connect(m_workspace.get(), &WorkspaceController::documentMarkupChanged, this,
            [this](const QSet<QUuid>& documents) {
                if (documents.contains(m_document.id))
                    m_markupPending = true;
            });
    connect(m_workspace.get(), &WorkspaceController::entitiesChanged, this, [this](const QSet<QUuid>& ids) {
        if (std::exchange(m_markupPending, false))
            refill(ids);
    });
}

DocumentMarkup::~DocumentMarkup() = default;

QCoro::Task<> DocumentMarkup::load(std::optional<WorkspaceAnchor> pendingAnchor) {
    QPointer self(this);
    auto workspace = m_workspace;
    const QUuid documentId = m_document.id;
    const QList<ReaderAnnotation> own = m_document.annotations;

    co_await workspace->load();
    if (!self)
        co_return;
    co_await workspace->seedDocumentAnnotationsIfNeeded(own, documentId);
    if (!self)
        co_return;
    co_await workspace->seedDemoCardsIfNeeded(documentId, own);
    if (!self)
        co_return;
    const QList<ReaderAnnotation> annotations = co_await workspace->documentAnnotations(documentId);
    if (!self)
        co_return;
    m_store->setAnnotations(annotations);
    const QHash<qint64, QByteArray> ink = co_await workspace->documentInk(documentId);
    if (!self)
        co_return;
    m_store->setInk(toMap(ink));
    setFilled();

    if (!pendingAnchor)
        co_return;
    // A passage, or a page without one (a bookmark) past the first, which the page would not
    // otherwise show; a whole document opens at its start anyway.
    const auto rect = boundingRect(pendingAnchor->quads);
    const qint64 page = pendingAnchor->pageIndex;
    if (!rect && page <= 0)
        co_return;
    auto clock = m_clock;
    co_await clock->sleep(kPendingPassageDelay);
    if (!self)
        co_return;
    Q_EMIT navigationRequested(AnchorNavTarget{.id = QUuid::createUuid(), .pageIndex = page, .rect = rect});
}

void DocumentMarkup::setFilled() {
    if (m_filled)
        return;
    m_filled = true;
    Q_EMIT filledChanged();
}

void DocumentMarkup::refillInk() {
    m_inkIds.clear();
    for (const WorkspaceObject& object : m_workspace->store()->state().objects)
        if (isDocumentInk(object, m_document.id))
            m_inkIds.insert(object.id);
    const QMap<qint64, QByteArray> ink = toMap(m_workspace->documentInkNow(m_document.id));
    const QSet<qint64> pages = changedPages(m_store->inkByPage(), ink);
    if (!pages.isEmpty()) {
        m_store->setInk(ink);
        m_store->forgetHistory(pages);
        Q_EMIT inkHistoryChanged();
    }
}

void DocumentMarkup::refill() {
    if (!m_filled)
        return; // load() fills the store itself, after its own reads
    refillInk();
    // An ink-only change leaves the highlights, and the overlays drawing them, alone.
    const QList<ReaderAnnotation> annotations = m_workspace->documentAnnotationsNow(m_document.id);
    if (annotationSet(m_store->byPage()) != QSet<ReaderAnnotation>(annotations.cbegin(), annotations.cend()))
        m_store->setAnnotations(annotations);
}

void DocumentMarkup::refill(const QSet<QUuid>& ids) {
    if (!m_filled)
        return;
    // Past a few objects (a sync's pull), one pass over the workspace costs less than a search each.
    if (ids.size() > kMostObjectsLookedUp)
        return refill();
    const WorkspaceStore& store = *m_workspace->store();
    bool ink = false;
    for (const QUuid& id : ids) {
        const std::optional<WorkspaceObject> object = store.object(id);
        if (m_inkIds.contains(id) || (object && isDocumentInk(*object, m_document.id)))
            ink = true;
        std::optional<ReaderAnnotation> now;
        if (object && !object->anchors.isEmpty() && object->anchors.first().documentId == m_document.id)
            now = workspaceObjectToReaderAnnotation(*object);
        // Where the store shows it now, if anywhere.
        const std::optional<ReaderAnnotation> shown = m_store->annotation(id);
        if (now == shown)
            continue;
        if (shown)
            m_store->removeAnnotations({id}, shown->pageIndex);
        if (now)
            m_store->add(*now);
    }
    if (ink)
        refillInk();
}

bool DocumentMarkup::addStroke(const InkStroke& stroke, qint64 pageIndex) {
    if (!m_filled)
        return false;
    refill();
    const auto json = m_store->addStroke(stroke, pageIndex);
    if (!json)
        return false;
    inkDidChange(pageIndex, *json);
    return true;
}

void DocumentMarkup::stepInkHistory(bool undo) {
    const auto changed = undo ? m_store->undo() : m_store->redo();
    if (changed)
        inkDidChange(changed->page, changed->json);
}

void DocumentMarkup::inkDidChange(qint64 pageIndex, const QByteArray& json) {
    Q_EMIT inkHistoryChanged();
    // The store applies each save when it is called (after its first read, in call order), so the
    // saves of a page land in the order of the changes.
    m_workspace->savePageInk(m_document.id, pageIndex, json);
}

std::optional<WorkspaceAnchor> DocumentMarkup::anchorFromSelection(const SelectionInfo& selection) const {
    if (selection.quadsByPage.isEmpty())
        return std::nullopt;
    const auto first = selection.quadsByPage.constBegin(); // QMap: the lowest page index
    WorkspaceAnchor anchor{
        .documentId = m_document.id, .pageIndex = first.key(), .quoteExact = selection.quote};
    for (const Quad& quad : first.value())
        anchor.quads.append(quadList(quad));
    return anchor;
}

void DocumentMarkup::addHighlight(const QString& colorHex, const SelectionInfo& selection) {
    for (auto it = selection.quadsByPage.cbegin(); it != selection.quadsByPage.cend(); ++it) {
        const ReaderAnnotation annotation{.id = QUuid::createUuid(),
                                          .kind = ReaderAnnotation::Kind::Highlight,
                                          .pageIndex = it.key(),
                                          .quads = it.value(),
                                          .colorHex = colorHex,
                                          .quote = selection.quote};
        m_workspace->addDocumentHighlight(annotation, m_document.id);
    }
}

bool DocumentMarkup::removeHighlight(const SelectionInfo& selection) {
    bool removed = false;
    for (auto it = selection.quadsByPage.cbegin(); it != selection.quadsByPage.cend(); ++it) {
        const QSet<QUuid> ids = m_store->annotations(it.key(), it.value());
        if (ids.isEmpty())
            continue;
        removed = true;
        for (const QUuid& id : ids)
            m_workspace->deleteCard(id);
    }
    return removed;
}
