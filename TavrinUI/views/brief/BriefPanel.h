#pragma once

#include "BriefEditorView.h"
#include "brief/BriefPanelGeometry.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class BriefModal;
class BriefPanelController;
class BriefPanelDrag;
class BriefSession;
class DragHandle;
class Settings;
class ToneLabel;

// The floating brief panel: a grab bar over the brief modal, with a resize corner, laid over `area`
// (the widget that holds the split view; it must not be a QSplitter, which would take the panel as
// a pane). It is a child of the area raised above its other children, draws a shadow around itself
// and covers nothing else, so the columns around it stay usable. It follows the controller: it is
// shown while the controller has a session and builds a new modal once that session has loaded;
// every change of the text is saved through that session. The modal names the project whose brief
// it holds; when the panel follows the selection to another project, the new editor does not take
// the keyboard (the keys never go into another project's brief unseen). The scroll position
// belongs to the owner (one value for the window), so the brief reopens where it was left.
class BriefPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 18;

    BriefPanel(BriefPanelController& controller, std::shared_ptr<Settings> settings,
               BriefEditorView::ScrollBinding scrollY, QWidget* area);
    ~BriefPanel() override;

    BriefModal* modal() const { return m_modal; }
    // Says, across the panel's width, that a sync kept both versions of a paragraph; hidden until
    // then, and again when the panel closes.
    ToneLabel* mergeNotice() const { return m_mergeNotice; }
    // The grab bar that moves the panel and the bottom-trailing corner that resizes it.
    DragHandle* moveHandle() const { return m_moveHandle; }
    DragHandle* resizeHandle() const { return m_resizeHandle; }
    BriefPanelDrag& drag() const { return *m_drag; }
    BriefPanelGeometry::Layout currentLayout() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSessionChanged(BriefSession* session);
    void buildModal(BriefSession* session);
    void relayout();

    BriefPanelController& m_controller;
    std::shared_ptr<Settings> m_settings;
    BriefEditorView::ScrollBinding m_scrollY;
    QPointer<QWidget> m_area;
    BriefPanelDrag* m_drag;
    QPointer<QWidget> m_shadow;
    DragHandle* m_moveHandle;
    DragHandle* m_resizeHandle;
    ToneLabel* m_mergeNotice;
    BriefModal* m_modal = nullptr;
    // The current session replaced one whose editor was open (the selection changed).
    bool m_followsSelection = false;
    // The greatest editor size when the current resize began.
    QSizeF m_resizeBounds;
};
