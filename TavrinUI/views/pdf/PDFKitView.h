#pragma once

#include "ReaderPDFView.h"
#include "pdf/AnchorNavTarget.h"
#include "pdf/DocumentSource.h"
#include "pdf/TrackedAnchorKey.h"
#include "pdf/TrackedPassages.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class FindBar;
class QAction;
class QLabel;
class PDFViewBox;
class PageAnnotationProviding;
class QNetworkAccessManager;

// The component through which every screen shows a PDF. Its owner sets the inputs again whenever
// they change; the view acts on each change once:
// - a document loads once per source URL, off the GUI thread; an absent source empties the view at
//   once; a load that finishes after a newer source was set is dropped; a failed load says why in
//   the middle of the view;
// - a navigation acts once per target id (a target on a page that is not there yet waits);
// - the find field opens once per change of the find trigger to a positive value;
// - while passages are tracked the positions of those on the pages in view and two pages either
//   side (the middle of each rectangle's right edge, view space) are reported whenever the pages
//   move, and only when they changed; emptying the tracked set reports one empty map when
//   something had been reported;
// - the current page is reported when it changes, the first time always.
class PDFKitView : public QWidget {
    Q_OBJECT

public:
    explicit PDFKitView(QWidget* parent = nullptr, std::shared_ptr<Clock> clock = Clock::system(),
                        QNetworkAccessManager* network = nullptr);
    ~PDFKitView() override;

    ReaderPDFView* pdfView() const { return m_view; }
    FindBar* findBar() const { return m_findBar; }

    void setSource(const std::optional<DocumentSource>& source);
    void setAnnotationProvider(PageAnnotationProviding* provider);
    void setLinkHereActive(bool active);
    void setDrawingActive(bool active);
    void setNavTarget(const std::optional<AnchorNavTarget>& target);
    // Shows the find bar over the page.
    void openFind();
    void setTrackedAnchors(const TrackedPassages& anchors);
    // The box is filled with the page view at once.
    void setViewBox(PDFViewBox* box);

    // "Page N of M · Z%" at the bottom of the view while a document is shown, else empty.
    QString statusText() const;
    // Where the status is drawn, in this view's coordinates.
    QRect statusGeometry() const;
    // A part of the view (its coordinates) that something floats over, such as the ask button: the
    // status stays clear of it, beside it when there is room, else above it.
    void setStatusKeepClear(const QRect& area);
    // Zoom in, zoom out and fit width, the next and previous hit of a search (opening the find bar
    // when it is closed), Page Down and Page Up: on their keys while the focus is on the page or
    // anything around it in this view.
    const QList<QAction*>& keyActions() const { return m_keyActions; }
    // The keys act wherever the focus is in the window (the view must be shown), except while it is
    // inside another PDF view, which has its own, and the page keys except in a text field.
    void setKeysWindowWide();

    // What the view says instead of pages when the last load failed, else empty.
    QString failureText() const;

    // The source whose load was last started (its URL's text), if any.
    const std::optional<QString>& loadedSourceId() const { return m_loadedSourceId; }

Q_SIGNALS:
    void menuAction(ReaderMenuAction action, const SelectionInfo& info);
    void anchorPositionsChanged(const AnchorPositions& positions);
    void pageChanged(int pageIndex);
    // A load finished: whether a document is now shown.
    void documentLoaded(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> load(DocumentSource source, QString identity);
    void navigateIfNeeded();
    void computeAnchorPositions();
    void reportPage();
    void showFailure(const QString& text);
    void updateStatus();
    void placeStatus();
    void restyleStatus();
    void stepHit(int by);
    void updateKeyScope();

    ReaderPDFView* m_view;
    FindBar* m_findBar;
    QLabel* m_failure;
    QLabel* m_status = nullptr;
    QList<QAction*> m_keyActions;
    QList<QAction*> m_pageKeyActions;
    QRect m_statusKeepClear;
    QNetworkAccessManager* m_network;
    std::optional<QString> m_loadedSourceId;
    std::optional<AnchorNavTarget> m_navTarget;
    std::optional<QUuid> m_lastNavId;
    TrackedPassages m_trackedAnchors;
    AnchorPositions m_lastPositions;
    int m_lastPageIndex = -1;
};
