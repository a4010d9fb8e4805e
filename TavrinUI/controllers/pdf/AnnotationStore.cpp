/*
 * Holds text annotations by page, with an index from id to page, and page ink as JSON bytes by
 * page. It also keeps a linear undo/redo history of stroke commands. An overlay registered through
 * overlayView() gets the page's current state at once, and later changes to that page are pushed
 * to it while it lives. Each ink change decodes the page's JSON, applies a StrokeCommand, then
 * re-encodes, stores and returns the bytes. Every history edit goes through changeHistory(), so
 * undoRedoChanged fires only when canUndo or canRedo flips.
 */
#include "AnnotationStore.h"

#include "InkDrawing.h"
#include "PageOverlay.h"

#include <algorithm>
#include <cmath>

namespace {

// Rejects a stroke whose width or any point coordinate is NaN or infinite. A stroke with no points
// passes when its width is finite.
bool isFinite(const InkStroke& stroke) {
    if (!std::isfinite(stroke.width))
        return false;
    for (const QPointF& point : stroke.points) {
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            return false;
    }
    return true;
}

} // namespace

AnnotationStore::AnnotationStore(const QList<ReaderAnnotation>& annotations, QObject* parent)
    : QObject(parent) {
    // Fills the same tables as setAnnotations(). No refresh is needed because no overlay is
    // registered yet. Within a page, annotations keep their input order.
    for (const ReaderAnnotation& annotation : annotations) {
        m_byPage[annotation.pageIndex].append(annotation);
        m_pageOf.insert(annotation.id, annotation.pageIndex);
    }
}

AnnotationStore::~AnnotationStore() = default;

QMap<qint64, PageOverlay*> AnnotationStore::liveOverlays() const {
    QMap<qint64, PageOverlay*> overlays;
    for (auto it = m_liveOverlays.cbegin(); it != m_liveOverlays.cend(); ++it) {
        // An entry counts as alive only when it has an overlay pointer and its guarded QObject
        // still exists. This method is const, so dead entries stay in the map until liveOverlay()
        // meets them.
        if (it->alive())
            overlays.insert(it.key(), it->overlay);
    }
    return overlays;
}

PageOverlay* AnnotationStore::liveOverlay(qint64 page) {
    auto it = m_liveOverlays.find(page);
    if (it == m_liveOverlays.end())
        return nullptr;
    // Dead entries are erased when they are looked up, so later refreshes skip them.
    if (!it->alive()) {
        m_liveOverlays.erase(it);
        return nullptr;
    }
    return it->overlay;
}

void AnnotationStore::overlayView(PageOverlay& overlay) {
    qint64 page = overlay.pageIndex();
    // The guard follows the overlay's QObject, so alive() turns false once that object is
    // destroyed, even if overlayDidEnd() is never called. A second overlay for the same page
    // replaces the first.
    m_liveOverlays.insert(page, {&overlay, QPointer<QObject>(overlay.overlayObject())});
    // The current state is pushed immediately so a newly shown page matches the store.
    refreshAnnotations(page);
    refreshInk(page);
}

void AnnotationStore::overlayDidEnd(PageOverlay& overlay) {
    auto it = m_liveOverlays.find(overlay.pageIndex());
    // The entry is erased only if it is this very overlay. A newer overlay that has since replaced
    // it on the same page stays.
    if (it != m_liveOverlays.end() && it->overlay == &overlay)
        m_liveOverlays.erase(it);
}

void AnnotationStore::refreshAnnotations(qint64 page) {
    if (PageOverlay* overlay = liveOverlay(page))
        overlay->setAnnotations(m_byPage.value(page));
}

void AnnotationStore::refreshInk(qint64 page) {
    if (PageOverlay* overlay = liveOverlay(page)) {
        auto it = m_inkByPage.constFind(page);
        // A page without stored ink sends nullopt, so the overlay shows no drawing.
        overlay->setDrawing(it == m_inkByPage.cend() ? std::nullopt : std::optional<QByteArray>(*it));
    }
}

void AnnotationStore::setAnnotations(const QList<ReaderAnnotation>& annotations) {
    m_byPage.clear();
    m_pageOf.clear();
    for (const ReaderAnnotation& annotation : annotations) {
        m_byPage[annotation.pageIndex].append(annotation);
        m_pageOf.insert(annotation.id, annotation.pageIndex);
    }
    // keys() returns a copy, so refreshAnnotations() may erase dead entries during the loop.
    for (qint64 page : m_liveOverlays.keys())
        refreshAnnotations(page);
}

void AnnotationStore::add(const ReaderAnnotation& annotation) {
    m_byPage[annotation.pageIndex].append(annotation);
    m_pageOf.insert(annotation.id, annotation.pageIndex);
    refreshAnnotations(annotation.pageIndex);
}

void AnnotationStore::removeAnnotations(const QSet<QUuid>& ids, qint64 page) {
    auto it = m_byPage.find(page);
    if (it == m_byPage.end())
        return;
    // Only the given page is searched; ids on other pages are untouched.
    it->removeIf([&ids](const ReaderAnnotation& annotation) { return ids.contains(annotation.id); });
    for (const QUuid& id : ids)
        if (const auto on = m_pageOf.constFind(id); on != m_pageOf.cend() && *on == page)
            m_pageOf.erase(on);
    refreshAnnotations(page);
}

std::optional<ReaderAnnotation> AnnotationStore::annotation(const QUuid& id) const {
    const auto on = m_pageOf.constFind(id);
    if (on == m_pageOf.cend())
        return std::nullopt;
    // The index gives the page, and then only that page's list is scanned.
    const QList<ReaderAnnotation>& page = m_byPage.value(*on);
    const auto found =
        std::find_if(page.cbegin(), page.cend(), [&id](const ReaderAnnotation& a) { return a.id == id; });
    return found != page.cend() ? std::optional(*found) : std::nullopt;
}

QSet<QUuid> AnnotationStore::annotations(qint64 page, const QRectF& rect) const {
    // The rectangle becomes a single quad, so it follows the same overlap rule as a selection.
    return annotations(page, QList<Quad>{Quad::fromRect(rect)});
}

QSet<QUuid> AnnotationStore::annotations(qint64 page, const QList<Quad>& quads) const {
    QSet<QUuid> ids;
    for (const ReaderAnnotation& annotation : m_byPage.value(page)) {
        for (const Quad& mark : annotation.quads) {
            // Overlap is tested between the quads' bounding rectangles. Rectangles that only touch
            // at an edge do not count, since QRectF::intersects needs a non-empty overlap.
            bool hit = std::any_of(quads.begin(), quads.end(),
                                   [&mark](const Quad& quad) { return mark.rect().intersects(quad.rect()); });
            if (hit) {
                ids.insert(annotation.id);
                // One overlapping quad is enough, and the annotation's remaining quads are
                // skipped.
                break;
            }
        }
    }
    return ids;
}

void AnnotationStore::setInk(const QMap<qint64, QByteArray>& inkByPage) {
    m_inkByPage = inkByPage;
    // Iterates over a copy of the keys, as in setAnnotations().
    for (qint64 page : m_liveOverlays.keys())
        refreshInk(page);
}

std::optional<QList<InkStroke>> AnnotationStore::strokesOf(qint64 page) const {
    auto it = m_inkByPage.constFind(page);
    // A page with no ink is an empty drawing, so its first stroke starts a new one. Unreadable
    // bytes instead give nothing, so callers leave them stored as they are.
    if (it == m_inkByPage.cend())
        return QList<InkStroke>{};
    auto drawing = InkDrawing::fromJson(*it);
    if (!drawing)
        return std::nullopt;
    return drawing->strokes;
}

QByteArray AnnotationStore::storeStrokes(qint64 page, const QList<InkStroke>& strokes) {
    QByteArray json = InkDrawing{strokes}.toJson();
    m_inkByPage.insert(page, json);
    refreshInk(page);
    return json;
}

template <typename Change> void AnnotationStore::changeHistory(Change change) {
    // The state is compared before and after the change. For example, adding a stroke with one
    // done and none undone keeps canUndo true and canRedo false, so no signal fires.
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    change();
    if (couldUndo != canUndo() || couldRedo != canRedo())
        Q_EMIT undoRedoChanged();
}

std::optional<QByteArray> AnnotationStore::addStroke(const InkStroke& stroke, qint64 page) {
    if (!isFinite(stroke))
        return std::nullopt;
    auto strokes = strokesOf(page);
    if (!strokes)
        return std::nullopt;
    const StrokeCommand command{page, stroke};
    // The first application uses redo(), the same code a later redo runs.
    command.redo(*strokes);
    QByteArray json = storeStrokes(page, *strokes);
    changeHistory([&] {
        // Truncating to m_done drops the undone commands. With 5 in history and 3 done, the
        // history becomes 3, then 4 after the append, with 4 done.
        m_history.resize(m_done);
        m_history.append(command);
        ++m_done;
    });
    return json;
}

void AnnotationStore::forgetHistory(const QSet<qint64>& pages) {
    changeHistory([&] {
        QList<StrokeCommand> kept;
        qsizetype done = 0;
        // Order is kept, and `done` counts only kept commands that lay before m_done. History [A
        // p1, B p2, C p1] with 2 done, forgetting p1, becomes [B] with 1 done.
        for (qsizetype i = 0; i < m_history.size(); ++i) {
            if (pages.contains(m_history[i].page))
                continue;
            kept.append(m_history[i]);
            if (i < m_done)
                ++done;
        }
        m_history = std::move(kept);
        m_done = done;
    });
}

std::optional<AnnotationStore::PageInk> AnnotationStore::undo() {
    return step(true);
}

std::optional<AnnotationStore::PageInk> AnnotationStore::redo() {
    return step(false);
}

std::optional<AnnotationStore::PageInk> AnnotationStore::step(bool undo) {
    if (undo ? !canUndo() : !canRedo())
        return std::nullopt;
    // Undo takes the last done command; redo takes the first undone one.
    const qsizetype at = undo ? m_done - 1 : m_done;
    // The command is copied because the history may be edited below.
    const StrokeCommand command = m_history[at];
    auto strokes = strokesOf(command.page);
    // The command is dropped rather than kept for a retry. When undoing, it was among the done
    // commands, so m_done falls by one. When redoing, it sat at m_done, so the count stays the
    // same.
    if (!strokes) {
        changeHistory([&] {
            m_history.removeAt(at);
            if (undo)
                --m_done;
        });
        return std::nullopt;
    }
    if (undo)
        command.undo(*strokes);
    else
        command.redo(*strokes);
    QByteArray json = storeStrokes(command.page, *strokes);
    // The position moves only after the page's new ink has been stored.
    changeHistory([&] { m_done += undo ? -1 : 1; });
    return PageInk{command.page, json};
}
