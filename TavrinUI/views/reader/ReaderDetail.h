#pragma once

#include "comments/CommentSheet.h"
#include "core/Clock.h"
#include "icons/IconWarmUp.h"
#include "links/LinkLabelSheet.h"
#include "links/LinkTargetSheet.h"
#include "notes/CardPointChannel.h"
#include "pdf/InkCaptureLayer.h"
#include "pdf/PDFViewBox.h"
#include "pdf/ReaderToolbar.h"
#include "reader/BookmarkPrompt.h"
#include "reader/NotesSheet.h"
#include "reader/ReaderDetailModel.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class CommentBadgeLayer;
class ElidingLabel;
class ConnectorCanvas;
class DragHandle;
class FloatingAIButton;
class LinkHereBar;
class ModeChip;
class VersionBadge;
class OfflineStateOverlay;
class PDFKitView;
class QAction;
class QDialog;
class QLabel;
class QNetworkAccessManager;
class QToolBar;
class ReaderComments;

// The reading pane of one open document: the document's title and toolbar above, and a row of the
// PDF area (the PDF view with its highlights and ink, the ink capture layer while a tool is chosen,
// the offline states and the floating ask button), the document beside it and the notes panel, each
// side panel behind a draggable divider. In compact width the side panels go and the notes panel
// opens as a sheet. A thin view over its ReaderDetailModel, which it owns and starts.
//
// Places left for other screens:
// - setNotesPanel(): the notes panel, shown beside the page or in the sheet as the notes binding
//   and the width say; the pane owns it. A NotesCanvasView is kept told of the pane's state, and
//   its card points feed the connector curves drawn over the row.
// - setSecondaryPane(): the document beside this one, shown while the inputs name one.
// - model().menuRouter(): the selection menu's actions, all handled by the model and its
//   PassageLinks; a screen may replace a handler.
// - askRequested(): the floating button asks for the assistant (model().isAsking() turns true); the
//   pane presents the assistant sheet itself (askSheet()), or a sign-in notice without a backend.
// - comments(): the comments of this document (the editor sheet, the notes panel's card actions,
//   the bubbles and markers over the page); editComment(cardId) opens the comment editor sheet on a
//   card.
// - the request signals: what the model of the document shown asks of the window, passed on; a
//   model the pane no longer shows asks nothing more.
//
// The pane presents the link target and link label sheets, the bookmark prompt and the alerts
// from the model's flags, lays the mode banner (link-here bar or ink chip) over the top of the page
// and the version badge in its bottom-leading corner.
//
// Its lasting parts carry object names for whoever looks for them (tests, screenshots): "toolbar",
// "readerToolbar", "pdfArea", "offlineOverlay", "askButton", "commentBadges", "linkHereBar",
// "modeChip", "versionBadge", "splitDivider", "notesDivider", "connectors", and "inkLayer" while an
// ink tool is chosen. The sheets and alerts it shows for a while have getters that say whether one
// is open (a closed one is deleted later).
class ReaderDetail : public QWidget {
    Q_OBJECT

public:
    ReaderDetail(std::unique_ptr<ReaderDetailModel> model, QNetworkAccessManager* network = nullptr,
                 std::shared_ptr<Clock> clock = Clock::system(), ReaderToolbar::Desktop desktop = {},
                 QWidget* parent = nullptr);
    ~ReaderDetail() override;

    ReaderDetailModel& model() { return *m_model; }
    // The icon shapes a pane draws as it opens (its toolbar in every state of its buttons): decoded
    // ahead of the first pane, they spare it reading icon files while the user waits for the document.
    static QList<IconWarmUp::Shape> iconShapes();
    // Shows another document (of the same workspace) in this pane: the sheets and alerts of the
    // one shown close, its state goes (what it still has on its way is dropped) and the new model
    // starts. The notes panel and the document beside stay.
    void setModel(std::unique_ptr<ReaderDetailModel> model);
    PDFKitView* pdfKitView() const { return m_pdf; }
    // The document's title above the toolbar, cut with "…" when narrower than the title.
    ElidingLabel* titleLabel() const { return m_title; }
    QAction* action(ReaderToolbarItem::Id id) const { return m_actions.value(id); }
    NotesSheet* notesSheet() const { return m_sheet; }
    QMessageBox* nothingToRemoveAlert() const { return m_alert; }
    // That alert when the selection lies over highlights the PDF file itself carries.
    static inline const QString kFileMarkTitle = QStringLiteral("This highlight is part of the PDF");
    static inline const QString kFileMarkMessage =
        QStringLiteral("It was saved in the file by another program, so it can't be removed here. Highlights "
                       "you make in Tavrin can be removed with Remove Highlight.");
    // The assistant sheet or the sign-in notice while model().isAsking().
    QDialog* askSheet() const { return m_askSheet; }
    LinkTargetSheet* linkTargetSheet() const { return m_targetSheet; }
    LinkLabelSheet* linkLabelSheet() const { return m_labelSheet; }
    BookmarkPrompt* bookmarkPrompt() const { return m_bookmarkPrompt; }
    QMessageBox* needsSelectionAlert() const { return m_needsSelection; }
    // The link-here bar's button: links the PDF view's current selection.
    void linkHere();

    ReaderComments& comments() { return *m_comments; }
    // The comment editor sheet while shown.
    CommentSheet* commentSheet() const { return m_commentSheet; }
    // Opens the comment editor sheet on a comment card of the workspace; nothing when the card is
    // not among its cards.
    void editComment(QUuid cardId);
    // Where the notes panel's cards stand, in the coordinates of the row below the toolbar.
    CardPointChannel& cardPoints() { return m_cardPoints; }

    void setNotesPanel(QWidget* panel);
    void setSecondaryPane(QWidget* pane);
    QWidget* secondaryPane() const { return m_secondary; }
    // Tests and screens decide the width class; otherwise the window's width does.
    void setCompactOverride(std::optional<bool> compact);

    // Turns a stroke drawn over the PDF view (its own coordinates) into page ink: every point goes to
    // the page under the first one. Dropped without a document or a point.
    void captureInkStroke(const QList<QPointF>& viewPoints, InkTool tool);

Q_SIGNALS:
    void askRequested();
    // The shown model's requests (see ReaderDetailModel).
    void researchRequested();
    void actsRequested();
    void openDocumentRequested(QUuid documentId, const WorkspaceAnchor& anchor);
    void switchDocumentRequested(QUuid documentId);
    void openBesideRequested(QUuid documentId, const std::optional<WorkspaceAnchor>& anchor);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    // Follows the model's (and its comments') changes and passes its requests on, and makes the badge
    // layer over its comments.
    void connectModel();
    // Pushes every input to the widgets; each group of the model's changes pushes its own.
    void refresh();
    void refreshLayout();
    void refreshInk();
    void refreshSource();
    void refreshPositions();
    void refreshLinks();
    void refreshToolbar();
    void refreshInkLayer();
    void refreshNotesPresentation();
    void refreshAlert();
    void refreshCommentSheet();
    void refreshBanner();
    void refreshSheets();
    void updateCompact();
    void layoutRow();
    void layoutPdfArea();
    void showAskSheet();
    void refreshNotesPanelInputs();
    void refreshConnectors();

    std::unique_ptr<ReaderDetailModel> m_model;
    std::shared_ptr<Clock> m_clock;
    std::optional<bool> m_compactOverride;

    ElidingLabel* m_title;
    QToolBar* m_toolbar;
    ReaderToolbar* m_readerToolbar;
    QHash<ReaderToolbarItem::Id, QAction*> m_actions;
    QAction* m_askAction = nullptr;

    QWidget* m_row;
    QWidget* m_pdfArea;
    PDFKitView* m_pdf;
    PDFViewBox m_pdfBox;
    OfflineStateOverlay* m_offline;
    FloatingAIButton* m_ask;
    QPointer<InkCaptureLayer> m_inkLayer;
    DragHandle* m_splitHandle; // "splitDivider"
    DragHandle* m_notesHandle; // "notesDivider"
    QPointer<QWidget> m_secondary;
    QPointer<QWidget> m_notesPanel;
    QPointer<NotesSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
    bool m_removalOverFileMarks =
        false; // the last Remove Highlight's selection lay over the file's own marks
    QPointer<QDialog> m_askSheet;
    ReaderComments* m_comments;
    CommentBadgeLayer* m_badges;
    QPointer<CommentSheet> m_commentSheet;
    LinkHereBar* m_linkBar;
    ModeChip* m_chip;
    VersionBadge* m_badge;
    QPointer<LinkTargetSheet> m_targetSheet;
    QPointer<LinkLabelSheet> m_labelSheet;
    QPointer<BookmarkPrompt> m_bookmarkPrompt;
    QPointer<QMessageBox> m_needsSelection;
    CardPointChannel m_cardPoints;
    ConnectorCanvas* m_connectors;
};
