#pragma once

#include "InkStroke.h"
#include "PageAnnotationProviding.h"
#include "ReaderAnnotation.h"
#include "StrokeCommand.h"
#include "pdfengine/Quad.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <optional>

class PageOverlay;

// The open document's text annotations and ink by page, the overlays on screen and the history of
// ink strokes (one list of commands and the position in it). It persists nothing: every ink operation returns
// the page's new page ink JSON for the caller to save, and the caller fills the store from the workspace. GUI
// thread only.
class AnnotationStore : public QObject, public PageAnnotationProviding {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoRedoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoRedoChanged)

public:
    struct PageInk {
        qint64 page = 0;
        QByteArray json;
    };

    explicit AnnotationStore(const QList<ReaderAnnotation>& annotations = {}, QObject* parent = nullptr);
    ~AnnotationStore() override;

    const QMap<qint64, QList<ReaderAnnotation>>& byPage() const { return m_byPage; }
    const QMap<qint64, QByteArray>& inkByPage() const { return m_inkByPage; }
    // The strokes' commands in the order they were first done: the first undoCount() are done, the
    // rest undone (the next to redo first).
    const QList<StrokeCommand>& history() const { return m_history; }
    qsizetype undoCount() const { return m_done; }
    qsizetype redoCount() const { return m_history.size() - m_done; }
    bool canUndo() const { return undoCount() > 0; }
    bool canRedo() const { return redoCount() > 0; }
    // The overlays being kept current, by page (destroyed ones are left out).
    QMap<qint64, PageOverlay*> liveOverlays() const;

    // PageAnnotationProviding
    void overlayView(PageOverlay& overlay) override;
    void overlayDidEnd(PageOverlay& overlay) override;

    // Replaces all annotations, grouped by page in the given order. The history is not touched.
    void setAnnotations(const QList<ReaderAnnotation>& annotations);
    void add(const ReaderAnnotation& annotation);
    void removeAnnotations(const QSet<QUuid>& ids, qint64 page);
    // The annotation with this id as the store shows it, found without a search (each id is shown on
    // one page).
    std::optional<ReaderAnnotation> annotation(const QUuid& id) const;
    // Ids of the page's annotations with a quad whose rectangle overlaps `rect` (page space).
    QSet<QUuid> annotations(qint64 page, const QRectF& rect) const;
    // Ids of the page's annotations with a quad that overlaps any of `quads`. Removing a highlight
    // from a selection uses this, one quad per selected line, so that a highlight on a line between
    // two selected lines (inside their union) is left alone.
    QSet<QUuid> annotations(qint64 page, const QList<Quad>& quads) const;

    // Replaces all ink. The history is not touched.
    void setInk(const QMap<qint64, QByteArray>& inkByPage);
    // Appends a stroke to the page and returns the page's new page ink JSON; the undone commands
    // are dropped. Nothing when the page's stored ink cannot be read (it is kept as it is rather
    // than overwritten) or the stroke holds a number that is not finite.
    std::optional<QByteArray> addStroke(const InkStroke& stroke, qint64 page);
    // Drops the commands of these pages, done or undone: their ink was replaced from elsewhere, so
    // the page's last stroke is no longer the command's.
    void forgetHistory(const QSet<qint64>& pages);
    // Undoes the most recent done command. Nothing when none is done; also nothing, with the
    // command dropped, when its page's stored ink cannot be read.
    std::optional<PageInk> undo();
    // Does again the most recently undone command; the same rules as undo().
    std::optional<PageInk> redo();

Q_SIGNALS:
    void undoRedoChanged();

private:
    struct LiveOverlay {
        PageOverlay* overlay = nullptr;
        QPointer<QObject> guard;
        bool alive() const { return overlay && guard; }
    };

    // The page's strokes; absent bytes are an empty drawing, unreadable bytes give nothing.
    std::optional<QList<InkStroke>> strokesOf(qint64 page) const;
    QByteArray storeStrokes(qint64 page, const QList<InkStroke>& strokes);
    void refreshAnnotations(qint64 page);
    void refreshInk(qint64 page);
    PageOverlay* liveOverlay(qint64 page);
    // Undoes (true) or redoes (false) the command next in that direction.
    std::optional<PageInk> step(bool undo);
    // Runs `change` on the history and tells of a change of canUndo() or canRedo().
    template <typename Change> void changeHistory(Change change);

    QMap<qint64, QList<ReaderAnnotation>> m_byPage;
    // The page each annotation is on.
    QHash<QUuid, qint64> m_pageOf;
    QMap<qint64, QByteArray> m_inkByPage;
    QHash<qint64, LiveOverlay> m_liveOverlays;
    QList<StrokeCommand> m_history;
    qsizetype m_done = 0;
};
