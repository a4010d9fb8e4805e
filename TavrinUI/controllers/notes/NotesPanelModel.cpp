/*
 * Derives the notes panel's rows from the WorkspaceController's card lists on each call; the only
 * state it keeps is the pane's inputs and the filter, and each setter emits changed() only when
 * its value differs. The controller's cardsChanged is held back until the entitiesChanged of the
 * same refresh, and it then goes out as this model's cardsChanged(ids). Each action either emits a
 * request for the reading pane or starts a controller coroutine without keeping its handle.
 */
#include "NotesPanelModel.h"

#include "workspace/ReadingOrder.h"
#include "workspace/WorkspaceController.h"

#include <QPointer>
#include <algorithm>
#include <utility>

NotesPanelModel::NotesPanelModel(std::shared_ptr<WorkspaceController> workspace, QObject* parent)
    : QObject(parent), m_workspace(std::move(workspace)) {
    // The controller tells the ids after the lists, in the same refresh.
    connect(m_workspace.get(), &WorkspaceController::cardsChanged, this, [this] { m_cardsChanging = true; });
    connect(m_workspace.get(), &WorkspaceController::entitiesChanged, this, [this](const QSet<QUuid>& ids) {
        // std::exchange clears the flag, so an entitiesChanged with no cardsChanged before it
        // emits nothing, and the ids are passed on once for each cards change.
        if (std::exchange(m_cardsChanging, false))
            Q_EMIT cardsChanged(ids);
    });
}

void NotesPanelModel::setDocumentId(std::optional<QUuid> id) {
    if (id == m_documentId)
        return;
    m_documentId = id;
    Q_EMIT changed();
}

void NotesPanelModel::setDocuments(QList<LibraryDocument> documents) {
    if (documents == m_documents)
        return;
    m_documents = std::move(documents);
    Q_EMIT changed();
}

void NotesPanelModel::setCurrentPage(int page) {
    // m_pageSeen only records that some page was set; the first call just stores the page, so
    // opening a document does not scroll the list.
    const bool first = !m_pageSeen;
    m_pageSeen = page;
    if (!first && page == m_currentPage)
        return;
    m_currentPage = page;
    // List mode has no document section to follow, so only card mode emits followPage().
    if (first || m_asList)
        return;
    const auto target =
        NotesSections::followPageTarget(m_workspace->orderedCards(m_documentId), m_documentId, qint64(page));
    // A target that the filter hides has no row to scroll to.
    if (target &&
        std::any_of(m_workspace->cards().cbegin(), m_workspace->cards().cend(), [&](const auto& card) {
            return card.id == *target && NotesPanelRules::keeps(m_filter, card);
        }))
        Q_EMIT followPage(*target);
}

void NotesPanelModel::setLinkingCommentId(std::optional<QUuid> id) {
    if (id == m_linkingCommentId)
        return;
    m_linkingCommentId = id;
    Q_EMIT changed();
}

void NotesPanelModel::setFocusCardId(std::optional<QUuid> id) {
    if (id == m_focusCardId)
        return;
    m_focusCardId = id;
    // In list mode the filter is left alone, because list mode shows allCards() without it.
    if (!m_asList)
        m_filter = NotesPanelRules::afterReveal(m_filter, id, m_workspace->cards());
    Q_EMIT changed();
}

void NotesPanelModel::setAsList(bool asList) {
    if (asList == m_asList)
        return;
    m_asList = asList;
    Q_EMIT changed();
}

void NotesPanelModel::setFilter(PanelFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

QList<WorkspaceObject> NotesPanelModel::filteredProjectNotes() const {
    return NotesPanelRules::filtered(m_workspace->projectNotes(), m_filter);
}

QList<WorkspaceObject> NotesPanelModel::filteredDocumentCards() const {
    return NotesPanelRules::filtered(m_workspace->orderedCards(m_documentId), m_filter);
}

QList<NotesSectionRow> NotesPanelModel::sectionRows() const {
    return NotesSections::rows(filteredProjectNotes(), filteredDocumentCards());
}

void NotesPanelModel::forEachRow(const std::function<void(const NotesSectionRow& header)>& header,
                                 const std::function<void(const WorkspaceObject& card)>& card) const {
    const auto kept = [this](const WorkspaceObject& c) {
        return NotesPanelRules::keeps(m_filter, c);
    };
    // Project notes are the cards without anchors, in the cards' order.
    const auto isNote = [&](const WorkspaceObject& c) {
        return c.anchors.isEmpty() && kept(c);
    };
    const QList<WorkspaceObject>& cards = m_workspace->cards();
    const QList<WorkspaceObject> ordered = m_workspace->orderedCards(m_documentId);
    const bool anyNote = std::any_of(cards.cbegin(), cards.cend(), isNote);
    // The document header is written only after a notes section, so when no project note passes
    // the filter, the document's cards come first with no header.
    if (anyNote) {
        header(NotesSections::projectNotesHeader());
        for (const WorkspaceObject& c : cards)
            if (isNote(c))
                card(c);
        if (std::any_of(ordered.cbegin(), ordered.cend(), kept))
            header(NotesSections::documentHeader());
    }
    for (const WorkspaceObject& c : ordered)
        if (kept(c))
            card(c);
}

NotesPanelModel::RowSection NotesPanelModel::sectionOf(const QUuid& cardId) const {
    const WorkspaceObject* card = m_workspace->card(cardId);
    if (!card)
        return RowSection::none;
    // List mode answers all before the filter is tested, because its one list is every card.
    if (m_asList)
        return RowSection::all;
    if (!NotesPanelRules::keeps(m_filter, *card))
        return RowSection::none;
    if (card->anchors.isEmpty())
        return RowSection::projectNotes;
    // A card with anchors stands in the document section only when ReadingOrder finds an anchor of
    // it in the current document.
    return ReadingOrder::anchor(*card, m_documentId) ? RowSection::document : RowSection::none;
}

std::optional<QUuid> NotesPanelModel::cardBefore(const QUuid& cardId, RowSection section,
                                                 const std::function<bool(const QUuid&)>& unplaced) const {
    const WorkspaceObject* card = m_workspace->card(cardId);
    if (!card || section == RowSection::none)
        return std::nullopt;
    // The nearest card above it in the list the section follows that the section lists too.
    const auto nearest = [&](const QList<WorkspaceObject>& list, qsizetype at,
                             const auto& listed) -> std::optional<QUuid> {
        // Scans upward from the row before `at`: for cards A, B, C, with C at index 2 and B
        // unplaced, the answer is A.
        for (qsizetype i = at - 1; i >= 0; --i)
            if (listed(list[i]) && !unplaced(list[i].id))
                return list[i].id;
        return std::nullopt;
    };
    const QList<WorkspaceObject>& cards = m_workspace->cards();
    // The pointer difference is the card's index only as long as card() returns a pointer into the
    // list that cards() returns.
    const qsizetype inCards = card - cards.constData();
    const auto kept = [this](const WorkspaceObject& c) {
        return NotesPanelRules::keeps(m_filter, c);
    };
    switch (section) {
    case RowSection::all:
        return nearest(cards, inCards, [](const WorkspaceObject&) { return true; });
    case RowSection::projectNotes:
        return nearest(cards, inCards,
                       [&](const WorkspaceObject& c) { return c.anchors.isEmpty() && kept(c); });
    case RowSection::document: {
        const QList<WorkspaceObject> ordered = m_workspace->orderedCards(m_documentId);
        const qsizetype at = ReadingOrder::placeOf(ordered, *card, m_documentId);
        return at < 0 ? std::nullopt : nearest(ordered, at, kept);
    }
    case RowSection::none:
        break;
    }
    return std::nullopt;
}

std::optional<int> NotesPanelModel::badgeNumber(const QUuid& cardId) const {
    return m_workspace->commentNumber(cardId, m_documentId);
}

const QList<WorkspaceObject>& NotesPanelModel::allCards() const {
    return m_workspace->cards();
}

void NotesPanelModel::addPageNote() {
    setFilter(NotesPanelRules::beforeAddingNote(m_filter));
    const CanvasRect rect = NotesPanelRules::newNoteRect(m_workspace->cards().size());
    // The document and page are taken now, so the note goes where the reader was when it was asked
    // for, even if the pane moves on before the write ends.
    const std::optional<QUuid> documentId = m_documentId;
    const qint64 page = m_currentPage;
    // The coroutine gets everything by value and holds the model only through a QPointer, so it
    // can finish after the model is gone; the reveal is then skipped.
    QCoro::Task<> running = [](QPointer<NotesPanelModel> self, std::shared_ptr<WorkspaceController> workspace,
                               CanvasRect at, std::optional<QUuid> pinnedTo, qint64 onPage) -> QCoro::Task<> {
        const WorkspaceObject note = co_await workspace->addNote(QString(), at, pinnedTo, onPage);
        if (self)
            Q_EMIT self->revealRequested(note.id);
    }(QPointer<NotesPanelModel>(this), m_workspace, rect, documentId, page);
    // The handle is not kept; nothing waits on the write's result.
    Q_UNUSED(running)
}

void NotesPanelModel::openSource(const WorkspaceObject& card, qint64 index) {
    // An index out of range, negative included, emits nothing.
    if (index >= 0 && index < card.anchors.size())
        Q_EMIT navigateRequested(card.anchors[index]);
}

void NotesPanelModel::openExcerptSource(const WorkspaceObject& card) {
    // The excerpt's source is its first anchor, so a card with no anchors emits nothing.
    openSource(card, 0);
}

void NotesPanelModel::edit(const WorkspaceObject& card) {
    Q_EMIT editRequested(card);
}

void NotesPanelModel::startLinking(const QUuid& cardId) {
    Q_EMIT startLinkingRequested(cardId);
}

void NotesPanelModel::linkWholeDocument(const QUuid& cardId, const QUuid& documentId) {
    Q_EMIT linkWholeDocumentRequested(cardId, documentId);
}

void NotesPanelModel::chooseTextInDocument(const QUuid& cardId, const QUuid& documentId) {
    Q_EMIT chooseTextRequested(cardId, documentId);
}

void NotesPanelModel::labelSource(const QUuid& cardId, qint64 index) {
    Q_EMIT labelSourceRequested(cardId, index);
}

// The writes below run on without the panel: the controller's coroutine keeps its store alive.
void NotesPanelModel::removeSource(const QUuid& cardId, qint64 index) {
    QCoro::Task<> running = m_workspace->removeSource(cardId, index);
    Q_UNUSED(running)
}

void NotesPanelModel::commitText(const QUuid& cardId, const QList<MergeableText::Paragraph>& lines,
                                 const QList<MergeableText::Paragraph>& editedFrom) {
    QCoro::Task<> running = m_workspace->updateNoteLines(cardId, lines, editedFrom);
    Q_UNUSED(running)
}

void NotesPanelModel::deleteCard(const QUuid& cardId) {
    QCoro::Task<> running = m_workspace->deleteCard(cardId);
    Q_UNUSED(running)
}
