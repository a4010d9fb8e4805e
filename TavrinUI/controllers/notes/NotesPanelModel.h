#pragma once

#include "NotesSections.h"
#include "PanelFilter.h"
#include "library/LibraryDocument.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceObject.h"
#include "text/MergeableText.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class WorkspaceController;

// The state and actions of the notes panel, without widgets: the pane's inputs, the filter, the
// two filtered lists and their sections, the badge numbers, and the card actions, which either ask
// the reading pane (the request signals) or start one WorkspaceController operation without waiting
// for it.
// Everything is derived afresh from the controller's lists; changed() and cardsChanged() say when to
// read again.
class NotesPanelModel : public QObject {
    Q_OBJECT

public:
    explicit NotesPanelModel(std::shared_ptr<WorkspaceController> workspace, QObject* parent = nullptr);

    WorkspaceController& workspace() const { return *m_workspace; }
    const std::shared_ptr<WorkspaceController>& workspacePointer() const { return m_workspace; }

    // --- the pane's inputs ---
    std::optional<QUuid> documentId() const { return m_documentId; }
    void setDocumentId(std::optional<QUuid> id);
    const QList<LibraryDocument>& documents() const { return m_documents; }
    void setDocuments(QList<LibraryDocument> documents);
    int currentPage() const { return m_currentPage; }
    // A change after the first asks the view to follow the page (followPage()).
    void setCurrentPage(int page);
    std::optional<QUuid> linkingCommentId() const { return m_linkingCommentId; }
    void setLinkingCommentId(std::optional<QUuid> id);
    std::optional<QUuid> focusCardId() const { return m_focusCardId; }
    // Also makes sure that the filter shows the revealed card.
    void setFocusCardId(std::optional<QUuid> id);
    bool asList() const { return m_asList; }
    void setAsList(bool asList);

    // --- card mode ---
    PanelFilter filter() const { return m_filter; }
    void setFilter(PanelFilter filter);
    QList<WorkspaceObject> filteredProjectNotes() const;
    QList<WorkspaceObject> filteredDocumentCards() const;
    QList<NotesSectionRow> sectionRows() const;
    // The rows of sectionRows() in order, without copying a card: each header as its row, each card
    // as the controller lists it (valid until the controller's lists next change).
    void forEachRow(const std::function<void(const NotesSectionRow& header)>& header,
                    const std::function<void(const WorkspaceObject& card)>& card) const;
    std::optional<int> badgeNumber(const QUuid& cardId) const;

    // Where a card stands now, so that a view can move the rows of a few changed cards instead of
    // reading every row again: the section of forEachRow() that lists it (in list mode the one list
    // of allCards()), none when no row does; and the card listed just before it in that section,
    // passing over those for which `unplaced` holds (none: it comes first).
    enum class RowSection { none, projectNotes, document, all };
    RowSection sectionOf(const QUuid& cardId) const;
    std::optional<QUuid> cardBefore(const QUuid& cardId, RowSection section,
                                    const std::function<bool(const QUuid&)>& unplaced) const;

    // --- list mode ---
    const QList<WorkspaceObject>& allCards() const;

    // --- actions ---
    // Adds an empty note on the current page (a project note without a document) and reveals it.
    void addPageNote();
    void openSource(const WorkspaceObject& card, qint64 index);
    void openExcerptSource(const WorkspaceObject& card);
    void edit(const WorkspaceObject& card);
    void startLinking(const QUuid& cardId);
    void linkWholeDocument(const QUuid& cardId, const QUuid& documentId);
    void chooseTextInDocument(const QUuid& cardId, const QUuid& documentId);
    void labelSource(const QUuid& cardId, qint64 index);
    void removeSource(const QUuid& cardId, qint64 index);
    // A card's lines with their identities; `editedFrom`: the lines the edit was made on (see
    // WorkspaceController::updateNoteLines).
    void commitText(const QUuid& cardId, const QList<MergeableText::Paragraph>& lines,
                    const QList<MergeableText::Paragraph>& editedFrom);
    void deleteCard(const QUuid& cardId);

Q_SIGNALS:
    // Any input or the filter changed: read everything again.
    void changed();
    // The workspace's cards changed, only those with these ids (and so the rows they stand in).
    void cardsChanged(const QSet<QUuid>& ids);
    // The reader turned to a page: bring this card's row to the top.
    void followPage(const QUuid& cardId);

    // What the reading pane is asked to do for a card.
    void navigateRequested(const WorkspaceAnchor& anchor);
    void editRequested(const WorkspaceObject& card);
    void startLinkingRequested(QUuid cardId);
    void linkWholeDocumentRequested(QUuid cardId, QUuid documentId);
    void chooseTextRequested(QUuid cardId, QUuid documentId);
    void labelSourceRequested(QUuid cardId, qint64 anchorIndex);
    // A note just added, to be shown as the active card.
    void revealRequested(QUuid cardId);

private:
    std::shared_ptr<WorkspaceController> m_workspace;
    std::optional<QUuid> m_documentId;
    QList<LibraryDocument> m_documents;
    std::optional<int> m_pageSeen;
    int m_currentPage = 0;
    std::optional<QUuid> m_linkingCommentId;
    std::optional<QUuid> m_focusCardId;
    bool m_asList = false;
    PanelFilter m_filter = PanelFilter::All;
    // The controller's cards changed in the refresh now telling which entities changed.
    bool m_cardsChanging = false;
};
