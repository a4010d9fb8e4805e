#pragma once

#include "LocalFilePolicy.h"
#include "MenuActionRouter.h"
#include "ReaderOfflineState.h"
#include "ReaderToolbarItem.h"
#include "TrackedAnchorSet.h"
#include "comments/ReaderComments.h"
#include "common/PendingNav.h"
#include "common/ReaderBindings.h"
#include "core/BackendContext.h"
#include "core/Clock.h"
#include "library/DocumentCache.h"
#include "library/LibraryDocument.h"
#include "links/PassageLinks.h"
#include "markup/DocumentMarkup.h"
#include "pdf/AnchorNavTarget.h"
#include "pdf/DocumentSource.h"
#include "pdf/InkTool.h"
#include "pdf/TrackedAnchorKey.h"
#include "pdf/TrackedSource.h"
#include "pdfengine/text/PageTextSupply.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class AskControllerCache;
class Settings;
class ReaderModel;
class WorkspaceController;

// The state of the reading pane of one open document, without widgets: its markup (highlights and
// ink, DocumentMarkup), the PDF source and offline state, the ink tool and stroke history, the
// toolbar, the widths of the notes panel and the beside document with their divider drags, the
// positions the PDF view reports and the selection-menu routing. One per open document: another
// document gets a new model, whose load and source resolution run again. What outlives a document
// lives in the shell's ReaderBindings and in the two stored width settings.
//
// Every observed value is read through a getter; after a change the signal of its group is emitted,
// so that a view pushes only what that group feeds (a scroll does not rebuild the toolbar). What only
// the window can do (a mode, another document here or beside) is asked for by a request signal.
class ReaderDetailModel : public QObject {
    Q_OBJECT

public:
    // Stored settings shared by every pane.
    static QString notesPanelWidthKey() { return QStringLiteral("notesPanelWidth"); }
    static QString docSplitFractionKey() { return QStringLiteral("docSplitFraction"); }

    struct Inputs {
        LibraryDocument document;
        QList<LibraryDocument> documents;
        std::shared_ptr<WorkspaceController> workspace;
        std::optional<WorkspaceAnchor> pendingAnchor;
        std::optional<QUuid> pendingNavToken;
        std::optional<BackendContext> askContext;
        std::optional<QString> caseCNR;
        QString caseTitle;
        std::optional<LibraryDocument> secondaryDoc;
        // The window's latest request for the document beside, whatever document it names.
        std::optional<PendingNav> secondaryPendingNav;
    };

    struct Environment {
        std::shared_ptr<Clock> clock;             // null: the system clock
        std::shared_ptr<Settings> settings;       // null: the application's settings
        DocumentCache cache{std::nullopt};        // the offline folder
        QNetworkAccessManager* network = nullptr; // downloads into the offline folder; must outlive the model
        LocalFilePolicy localFiles;               // which files on this machine may be opened
        AskControllerCache* askControllers = nullptr; // the assistant's controllers; none: no assistant
        PageTextSupply pdfText; // reads the document's text for its searches; none: QtPdf searches alone

        // The library's clock, offline folder, network and Documents folder, and the application's
        // settings; no assistant.
        static Environment forLibrary(ReaderModel& library);
    };

    ReaderDetailModel(Inputs inputs, ReaderBindings& bindings, Environment environment,
                      QObject* parent = nullptr);
    ~ReaderDetailModel() override;

    // Starts the load of the document's workspace and the resolution of its PDF source, once.
    void start();

    const LibraryDocument& document() const { return m_inputs.document; }
    const Inputs& inputs() const { return m_inputs; }
    // What the window hands a pane that stays open about the document beside: the document (none
    // when it is not of this project) and the latest request for it.
    void setSecondaryInputs(std::optional<LibraryDocument> secondaryDoc,
                            std::optional<PendingNav> secondaryPendingNav);
    ReaderBindings& bindings() const { return *m_bindings; }
    DocumentMarkup& markup() { return *m_markup; }
    // Passage actions replace or add their handlers here.
    MenuActionRouter& menuRouter() { return m_router; }
    // The comments of this document: the editor's target, the focused card, the label sheet's target.
    ReaderComments& comments() { return *m_comments; }
    // The passage actions and link flows of this pane.
    PassageLinks& links() { return *m_links; }

    // --- width and layout ---
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    // The notes panel stands beside the page (shown, not compact).
    bool notesBesidePage() const;
    // The beside document is shown (set, not compact).
    bool secondaryShown() const;
    double notesWidth(double paneWidth) const;
    double splitWidth(double paneWidth) const;
    // Divider drags: each change gives the horizontal translation since the drag began; the end
    // stores the width last shown. Dragging toward the leading edge widens the panel.
    void dragNotesDivider(double translation, double paneWidth);
    void endNotesDrag(double paneWidth);
    void dragSplitDivider(double translation, double paneWidth);
    void endSplitDrag(double paneWidth);
    bool isDraggingNotes() const { return m_liveNotesWidth.has_value(); }
    // The notes sheet of compact width: shown while the notes are on; closing it turns them off,
    // but only in compact width.
    bool notesSheetShown() const;
    void setNotesSheetShown(bool shown);

    // --- toolbar ---
    QList<ReaderToolbarItem> toolbarItems() const;
    void trigger(ReaderToolbarItem::Id item);
    // "Find": asks the view to open its find bar (findRequested).
    void find();
    // The file "Share PDF" offers: the PDF on this machine that is shown (the document's own file or
    // its offline copy); never a network address.
    std::optional<QUrl> shareableFile() const;

    // --- ink ---
    const std::optional<InkTool>& inkTool() const { return m_inkTool; }
    void setInkTool(std::optional<InkTool> tool);
    bool inkReady() const { return m_markup->isFilled(); }
    bool canUndoInk() const { return m_markup->canUndoInk(); }
    bool canRedoInk() const { return m_markup->canRedoInk(); }
    void stepInkHistory(bool undo);
    // A stroke already converted to one page's space. False when refused (see DocumentMarkup).
    bool captureStroke(const QList<QPointF>& pagePoints, qint64 pageIndex, InkTool tool);

    // --- PDF source ---
    const std::optional<DocumentSource>& pdfSource() const { return m_pdfSource; }
    ReaderOfflineState offlineState() const { return m_offlineState; }
    // Whether the failed download found no server at all (then the overlay says so), read with
    // sourceChanged.
    bool downloadUnreachable() const { return m_downloadUnreachable; }
    QCoro::Task<> resolveSource(bool forceDownload);
    // "Try again": resolves again, downloading even when rule 4 would find a copy.
    void retryDownload();

    // --- what the PDF view reports and is asked ---
    const std::optional<AnchorNavTarget>& navTarget() const { return m_navTarget; }
    const AnchorPositions& sourcePositions() const { return m_sourcePositions; }
    void setSourcePositions(const AnchorPositions& positions);
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    // Shared, and the same data while no passage changed, so that the view can tell at once.
    TrackedPassages trackedAnchors() const;
    bool linkHereActive() const;
    void handleMenuAction(ReaderMenuAction action, const SelectionInfo& selection);
    // Shows a passage or a whole document: here, in the document beside, or by opening its
    // document. In compact width the notes sheet closes first.
    void navigateToAnchor(const WorkspaceAnchor& anchor);
    // The shell asks this open pane for another passage: every new token shows its anchor at once.
    void navigateToPendingAnchor(std::optional<WorkspaceAnchor> anchor, std::optional<QUuid> token);

    // --- sheets and alerts this pane raises ---
    bool nothingToRemove() const { return m_nothingToRemove; }
    void setNothingToRemove(bool shown);
    const std::optional<WorkspaceAnchor>& linkSource() const { return m_links->linkSource(); }
    bool showLinkTarget() const { return m_links->showLinkTarget(); }
    bool showBookmarkPrompt() const { return m_showBookmarkPrompt; }
    void setShowBookmarkPrompt(bool shown);
    const QString& bookmarkTitle() const { return m_bookmarkTitle; }
    void setBookmarkTitle(const QString& title);
    // "Add" of the bookmark prompt: the current page under the trimmed title, or "Page N".
    void saveBookmark();
    bool isAsking() const { return m_isAsking; }
    void setAsking(bool asking);
    AskControllerCache* askControllers() const { return m_environment.askControllers; }
    const PageTextSupply& pdfText() const { return m_environment.pdfText; }
    // A source an answer cites: the project document whose title matches the name is shown at the
    // page (from 1), here when it is the open document (held to its pageCount pages when known),
    // else through the shell. A name that matches no title does nothing.
    void openAskSource(const QString& name, int page, int pageCount);

Q_SIGNALS:
    // Compact width, the divider drags, the notes and brief shown, the document beside.
    void layoutChanged();
    // The ink tool, the stroke history and whether the markup is loaded (the toolbar follows).
    void inkChanged();
    // The PDF source and the offline state.
    void sourceChanged();
    // What the PDF view reports: the passages' positions and the current page.
    void positionsChanged();
    void navTargetChanged();
    // The cards and cross-references, and the link flows (link source, linking comment, link here).
    void linksChanged();
    // The pane's own alerts and prompts: nothing to remove, the bookmark prompt, asking.
    void sheetsChanged();
    void findRequested();

    // --- what the window is asked for ---
    void researchRequested();
    void actsRequested();
    // Show that document, at the passage, in the pane.
    void openDocumentRequested(QUuid documentId, const WorkspaceAnchor& anchor);
    // Show that document in the pane where it was left.
    void switchDocumentRequested(QUuid documentId);
    void openBesideRequested(QUuid documentId, const std::optional<WorkspaceAnchor>& anchor);

private:
    Settings& settings() const;
    double storedNotesWidth() const;
    double storedSplitFraction() const;
    std::optional<double> notesWidthIfBeside(double paneWidth) const;
    template <typename T> void set(T& field, T value, void (ReaderDetailModel::*changed)());

    Inputs m_inputs;
    QPointer<ReaderBindings> m_bindings;
    Environment m_environment;
    std::unique_ptr<Settings> m_ownSettings;
    DocumentMarkup* m_markup;
    MenuActionRouter m_router;
    ReaderComments* m_comments;
    PassageLinks* m_links;
    bool m_started = false;

    bool m_compact = false;
    std::optional<double> m_notesResizeStart;
    std::optional<double> m_liveNotesWidth;
    std::optional<double> m_splitResizeStart;
    std::optional<double> m_liveSplitWidth;

    std::optional<InkTool> m_inkTool;
    std::optional<DocumentSource> m_pdfSource;
    ReaderOfflineState m_offlineState = ReaderOfflineState::Ready;
    bool m_downloadUnreachable = false;
    std::optional<AnchorNavTarget> m_navTarget;
    AnchorPositions m_sourcePositions;
    int m_currentPage = 0;
    // Kept in step with the workspace by the entities each change names; built when first asked for
    // and again when the notes move beside the page or away.
    mutable TrackedAnchorSet m_tracked;
    // The workspace's cards or cross-references changed in the refresh whose entities are still
    // to come.
    bool m_passagesMayMove = false;

    bool m_nothingToRemove = false;
    std::optional<QUuid> m_pendingNavToken;
    bool m_showBookmarkPrompt = false;
    QString m_bookmarkTitle;
    bool m_isAsking = false;
};
