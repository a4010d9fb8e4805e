#pragma once

#include "comments/LinkLabelTarget.h"
#include "core/Clock.h"
#include "library/LibraryDocument.h"
#include "pdf/SelectionInfo.h"
#include "pdfengine/Quad.h"
#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DocumentMarkup;
class ReaderComments;
class ReaderBindings;
class WorkspaceController;

// What the reading pane does with a selected passage, and the flows that link two passages (a
// cross-reference) or a passage and a comment. Every action changes the page's AnnotationStore at
// once and then writes the workspace without waiting.
//
// The waiting ends of a link are the shell's (ReaderBindings: pendingLinkAnchor, linkingCommentId),
// so a link in progress survives switching the pane to another document. The source while the link
// target sheet is up and the "Select the text first" alert are this object's; the label sheet's
// target, the focused card and the comment to open in the editor are the pane's ReaderComments'.
class PassageLinks : public QObject {
    Q_OBJECT

public:
    static const QString highlightColor; // "#FFD60A"
    static const QStringList labelPresets;

    struct Context {
        DocumentMarkup* markup = nullptr;   // the open document's markup; outlives this object
        ReaderBindings* bindings = nullptr; // the shell's pending links and notes flag
        ReaderComments* comments = nullptr; // the label target, card focus and comment editor
        std::shared_ptr<Clock> clock;       // null: the system clock
        std::function<bool()> isCompact;    // null: regular width
    };

    explicit PassageLinks(Context context, QObject* parent = nullptr);

    // --- passage actions ---
    std::optional<WorkspaceAnchor> highlightSelection(const SelectionInfo& selection,
                                                      const QString& colorHex);
    void highlightAnchor(const WorkspaceAnchor& anchor);
    void addComment(const SelectionInfo& selection);
    void addExcerpt(const SelectionInfo& selection);

    // --- starting a cross-reference: the link target sheet ---
    void startLink(const SelectionInfo& selection);
    const std::optional<WorkspaceAnchor>& linkSource() const { return m_linkSource; }
    bool showLinkTarget() const { return m_showLinkTarget; }
    void pickThisDocument();
    void pickWholeDocument(const LibraryDocument& document);
    void pickTextInDocument(const LibraryDocument& document);
    void linkTargetSheetDismissed();

    // --- "Link here" ---
    // The menu's "Link here" with its selection, or the bar's button with the PDF view's current
    // selection (none when nothing is selected, which raises the alert). Serves the link the banner
    // shows: a waiting cross-reference before a waiting comment.
    void linkHere(const std::optional<SelectionInfo>& selection);
    void completeCrossReference(const SelectionInfo& selection);
    void attachSelectionToComment(const SelectionInfo& selection);
    void cancelCrossRefLinking();
    void cancelCommentLinking();
    bool linkNeedsSelection() const { return m_linkNeedsSelection; }
    void setLinkNeedsSelection(bool shown);

    // --- labels ---
    // The label sheet's save: the label is trimmed; an empty one is stored as none.
    void saveLinkLabel(const QString& label, const LinkLabelTarget& target);

    static WorkspaceAnchor wholeDocumentAnchor(QUuid documentId);
    static QList<Quad> quadsOf(const WorkspaceAnchor& anchor);
    // Where a new card lands on the notes canvas: five slots down the left edge, by card count.
    static CanvasRect cardRect(qsizetype cardCount, double height);

Q_SIGNALS:
    void changed();
    // Another document to show in the pane, to choose the link's other end in.
    void switchDocumentRequested(QUuid documentId);

private:
    WorkspaceController& workspace() const;
    QUuid documentId() const;
    bool compact() const;
    template <typename T> void set(T& field, T value);

    QCoro::Task<> createComment(WorkspaceAnchor anchor, CanvasRect at, QString quote);
    QCoro::Task<> createCrossRef(WorkspaceAnchor source, WorkspaceAnchor target);
    QCoro::Task<> addPassageToComment(QUuid commentId, WorkspaceAnchor anchor);

    Context m_context;
    QPointer<ReaderBindings> m_bindings;
    std::optional<WorkspaceAnchor> m_linkSource;
    bool m_showLinkTarget = false;
    bool m_linkNeedsSelection = false;
    QPointer<ReaderComments> m_comments;
};
