#include "ReaderDetailModel.h"

#include "InkStrokeStyle.h"
#include "PdfSourceRules.h"
#include "ReaderLayout.h"
#include "assistant/AskSourceTarget.h"
#include "common/ReaderBindings.h"
#include "common/ServerReach.h"
#include "core/Settings.h"
#include "library/ReaderModel.h"
#include "workspace/AnnotationMapping.h"
#include "workspace/WorkspaceController.h"

#include <QPointer>

namespace {

const QString kHighlightYellow = QStringLiteral("#FFD60A");

} // namespace

ReaderDetailModel::Environment ReaderDetailModel::Environment::forLibrary(ReaderModel& library) {
    return Environment{.clock = library.clock(),
                       .cache = library.documentCache(),
                       .network = &library.network(),
                       .localFiles = LocalFilePolicy(library.documentsDirectory()),
                       .pdfText = library.pdfText()};
}

ReaderDetailModel::ReaderDetailModel(Inputs inputs, ReaderBindings& bindings, Environment environment,
                                     QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_bindings(&bindings),
      m_environment(std::move(environment)),
      m_markup(new DocumentMarkup(m_inputs.workspace, m_inputs.document, m_environment.clock, this)),
      m_comments(new ReaderComments(ReaderComments::Context{m_inputs.workspace, &bindings,
                                                            m_inputs.document.id, m_environment.clock,
                                                            [this] {
                                                                return m_compact;
                                                            }},
                                    this)),
      m_links(new PassageLinks(
          PassageLinks::Context{
              .markup = m_markup,
              .bindings = &bindings,
              .comments = m_comments,
              .clock = m_environment.clock,
              .isCompact = [this] { return m_compact; },
          },
          this)),
      m_pendingNavToken(m_inputs.pendingNavToken) {
    if (!m_environment.settings)
        m_ownSettings = std::make_unique<Settings>();

    m_router.setHandler(ReaderMenuAction::Highlight, [this](const SelectionInfo& selection) {
        m_markup->addHighlight(kHighlightYellow, selection);
    });
    m_router.setHandler(ReaderMenuAction::RemoveHighlight, [this](const SelectionInfo& selection) {
        if (!m_markup->removeHighlight(selection))
            setNothingToRemove(true);
    });
    m_router.setHandler(ReaderMenuAction::Link,
                        [this](const SelectionInfo& selection) { m_links->startLink(selection); });
    m_router.setHandler(ReaderMenuAction::Comment,
                        [this](const SelectionInfo& selection) { m_links->addComment(selection); });
    m_router.setHandler(ReaderMenuAction::Excerpt,
                        [this](const SelectionInfo& selection) { m_links->addExcerpt(selection); });
    m_router.setHandler(ReaderMenuAction::LinkHere,
                        [this](const SelectionInfo& selection) { m_links->linkHere(selection); });
    connect(m_links, &PassageLinks::changed, this, &ReaderDetailModel::linksChanged);
    connect(m_comments, &ReaderComments::navigateRequested, this, &ReaderDetailModel::navigateToAnchor);
    connect(m_comments, &ReaderComments::switchDocumentRequested, this,
            &ReaderDetailModel::switchDocumentRequested);
    connect(m_comments, &ReaderComments::openBesideRequested, this, &ReaderDetailModel::openBesideRequested);
    connect(m_links, &PassageLinks::switchDocumentRequested, this,
            &ReaderDetailModel::switchDocumentRequested);

    connect(m_markup, &DocumentMarkup::filledChanged, this, &ReaderDetailModel::inkChanged);
    connect(m_markup, &DocumentMarkup::inkHistoryChanged, this, &ReaderDetailModel::inkChanged);
    connect(m_markup, &DocumentMarkup::navigationRequested, this, [this](const AnchorNavTarget& target) {
        set(m_navTarget, std::optional(target), &ReaderDetailModel::navTargetChanged);
    });
    // A change of the cards or cross-references is told once the tracked passages have taken the
    // entities it names, which the controller announces after the lists.
    const auto listsChanged = [this] {
        m_passagesMayMove = true;
    };
    connect(m_inputs.workspace.get(), &WorkspaceController::cardsChanged, this, listsChanged);
    connect(m_inputs.workspace.get(), &WorkspaceController::crossRefsChanged, this, listsChanged);
    connect(m_inputs.workspace.get(), &WorkspaceController::entitiesChanged, this,
            [this](const QSet<QUuid>& ids) {
                if (m_tracked.isBuilt()) {
                    const WorkspaceStore& store = *m_inputs.workspace->store();
                    m_tracked.update(ids, [&store](QUuid id) { return store.object(id); });
                }
                if (std::exchange(m_passagesMayMove, false))
                    Q_EMIT linksChanged();
            });
    for (auto signal : {&ReaderBindings::showNotesChanged, &ReaderBindings::showBriefChanged})
        connect(&bindings, signal, this, &ReaderDetailModel::layoutChanged);
    for (auto signal : {&ReaderBindings::linkingCommentIdChanged, &ReaderBindings::pendingLinkAnchorChanged})
        connect(&bindings, signal, this, &ReaderDetailModel::linksChanged);
}

ReaderDetailModel::~ReaderDetailModel() = default;

template <typename T> void ReaderDetailModel::set(T& field, T value, void (ReaderDetailModel::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

void ReaderDetailModel::start() {
    if (m_started)
        return;
    m_started = true;
    m_markup->load(m_inputs.pendingAnchor);
    resolveSource(false);
}

void ReaderDetailModel::setSecondaryInputs(std::optional<LibraryDocument> secondaryDoc,
                                           std::optional<PendingNav> secondaryPendingNav) {
    if (m_inputs.secondaryDoc == secondaryDoc && m_inputs.secondaryPendingNav == secondaryPendingNav)
        return;
    m_inputs.secondaryDoc = std::move(secondaryDoc);
    m_inputs.secondaryPendingNav = std::move(secondaryPendingNav);
    Q_EMIT layoutChanged();
}

// --- width and layout ---

void ReaderDetailModel::setCompact(bool compact) {
    set(m_compact, compact, &ReaderDetailModel::layoutChanged);
}

bool ReaderDetailModel::notesBesidePage() const {
    return m_bindings && m_bindings->showNotes() && !m_compact;
}

bool ReaderDetailModel::secondaryShown() const {
    return m_inputs.secondaryDoc.has_value() && !m_compact;
}

Settings& ReaderDetailModel::settings() const {
    return m_environment.settings ? *m_environment.settings : *m_ownSettings;
}

double ReaderDetailModel::storedNotesWidth() const {
    bool ok = false;
    const double stored = settings().value(notesPanelWidthKey()).toDouble(&ok);
    return ok ? stored : ReaderLayout::kDefaultNotesWidth;
}

double ReaderDetailModel::storedSplitFraction() const {
    bool ok = false;
    const double stored = settings().value(docSplitFractionKey()).toDouble(&ok);
    return ok ? stored : ReaderLayout::kDefaultSplitFraction;
}

double ReaderDetailModel::notesWidth(double paneWidth) const {
    return ReaderLayout::notesWidth(paneWidth, storedNotesWidth(), m_liveNotesWidth);
}

std::optional<double> ReaderDetailModel::notesWidthIfBeside(double paneWidth) const {
    return notesBesidePage() ? std::optional(notesWidth(paneWidth)) : std::nullopt;
}

double ReaderDetailModel::splitWidth(double paneWidth) const {
    const double available = ReaderLayout::splitAvailable(paneWidth, notesWidthIfBeside(paneWidth));
    return ReaderLayout::splitWidth(available, storedSplitFraction(), m_liveSplitWidth);
}

void ReaderDetailModel::dragNotesDivider(double translation, double paneWidth) {
    const double start = m_notesResizeStart.value_or(notesWidth(paneWidth));
    m_notesResizeStart = start;
    set(m_liveNotesWidth, std::optional(start - translation), &ReaderDetailModel::layoutChanged);
}

void ReaderDetailModel::endNotesDrag(double paneWidth) {
    settings().setValue(notesPanelWidthKey(), notesWidth(paneWidth));
    m_notesResizeStart.reset();
    m_liveNotesWidth.reset();
    Q_EMIT layoutChanged();
}

void ReaderDetailModel::dragSplitDivider(double translation, double paneWidth) {
    const double start = m_splitResizeStart.value_or(splitWidth(paneWidth));
    m_splitResizeStart = start;
    set(m_liveSplitWidth, std::optional(start - translation), &ReaderDetailModel::layoutChanged);
}

void ReaderDetailModel::endSplitDrag(double paneWidth) {
    const double available = ReaderLayout::splitAvailable(paneWidth, notesWidthIfBeside(paneWidth));
    if (available > 0)
        settings().setValue(docSplitFractionKey(), splitWidth(paneWidth) / available);
    m_splitResizeStart.reset();
    m_liveSplitWidth.reset();
    Q_EMIT layoutChanged();
}

bool ReaderDetailModel::notesSheetShown() const {
    return m_bindings && m_bindings->showNotes() && m_compact;
}

void ReaderDetailModel::setNotesSheetShown(bool shown) {
    if (m_compact && m_bindings)
        m_bindings->setShowNotes(shown);
}

// --- toolbar ---

QList<ReaderToolbarItem> ReaderDetailModel::toolbarItems() const {
    return ReaderToolbarItem::items(m_inkTool, canUndoInk(), canRedoInk(), inkReady(),
                                    m_bindings && m_bindings->showNotes());
}

void ReaderDetailModel::trigger(ReaderToolbarItem::Id item) {
    using Id = ReaderToolbarItem::Id;
    switch (item) {
    case Id::Undo:
    case Id::Redo:
        stepInkHistory(item == Id::Undo);
        break;
    case Id::Pen:
        setInkTool(m_inkTool == InkTool::Pen ? std::nullopt : std::optional(InkTool::Pen));
        break;
    case Id::Highlighter:
        setInkTool(m_inkTool == InkTool::Highlighter ? std::nullopt : std::optional(InkTool::Highlighter));
        break;
    case Id::Bookmark:
        set(m_bookmarkTitle, QStringLiteral("Page ") + QString::number(m_currentPage + 1),
            &ReaderDetailModel::sheetsChanged);
        setShowBookmarkPrompt(true);
        break;
    case Id::Research:
        Q_EMIT researchRequested();
        break;
    case Id::Acts:
        Q_EMIT actsRequested();
        break;
    case Id::Brief:
        if (m_bindings)
            m_bindings->setShowBrief(true);
        break;
    case Id::Notepad:
        if (m_bindings)
            m_bindings->setShowNotes(!m_bindings->showNotes());
        break;
    }
}

void ReaderDetailModel::find() {
    Q_EMIT findRequested();
}

std::optional<QUrl> ReaderDetailModel::shareableFile() const {
    if (m_pdfSource && m_pdfSource->kind == DocumentSource::Kind::Local && m_pdfSource->url.isLocalFile())
        return m_pdfSource->url;
    return std::nullopt;
}

// --- ink ---

void ReaderDetailModel::setInkTool(std::optional<InkTool> tool) {
    if (tool && !inkReady())
        return;
    set(m_inkTool, tool, &ReaderDetailModel::inkChanged);
}

void ReaderDetailModel::stepInkHistory(bool undo) {
    if (undo ? canUndoInk() : canRedoInk())
        m_markup->stepInkHistory(undo);
}

bool ReaderDetailModel::captureStroke(const QList<QPointF>& pagePoints, qint64 pageIndex, InkTool tool) {
    if (pagePoints.isEmpty())
        return false;
    return m_markup->addStroke(InkStrokeStyle::stroke(tool, pagePoints), pageIndex);
}

// --- PDF source ---

QCoro::Task<> ReaderDetailModel::resolveSource(bool forceDownload) {
    QPointer self(this);
    const auto decision = PdfSourceRules::decide(m_inputs.document, forceDownload, m_environment.cache,
                                                 m_environment.localFiles);
    if (!decision.downloadFileId) {
        set(m_pdfSource, decision.source, &ReaderDetailModel::sourceChanged);
        set(m_offlineState, ReaderOfflineState::Ready, &ReaderDetailModel::sourceChanged);
        co_return;
    }
    set(m_offlineState, ReaderOfflineState::Downloading, &ReaderDetailModel::sourceChanged);
    const DocumentCache cache = m_environment.cache;
    QNetworkAccessManager* network = m_environment.network;
    if (!network) {
        set(m_pdfSource, std::optional<DocumentSource>(), &ReaderDetailModel::sourceChanged);
        set(m_offlineState, ReaderOfflineState::Unavailable, &ReaderDetailModel::sourceChanged);
        co_return;
    }
    const auto copy = co_await cache.download(*decision.downloadFileId, decision.downloadURL, *network);
    if (!self)
        co_return;
    if (copy) {
        set(m_pdfSource, std::optional(DocumentSource::local(copy.value())),
            &ReaderDetailModel::sourceChanged);
        set(m_offlineState, ReaderOfflineState::Ready, &ReaderDetailModel::sourceChanged);
    } else {
        set(m_downloadUnreachable, ServerReach::isUnreachable(copy.error().network),
            &ReaderDetailModel::sourceChanged);
        set(m_pdfSource, std::optional<DocumentSource>(), &ReaderDetailModel::sourceChanged);
        set(m_offlineState, ReaderOfflineState::Unavailable, &ReaderDetailModel::sourceChanged);
    }
}

void ReaderDetailModel::retryDownload() {
    resolveSource(true);
}

// --- PDF view ---

void ReaderDetailModel::setSourcePositions(const AnchorPositions& positions) {
    set(m_sourcePositions, positions, &ReaderDetailModel::positionsChanged);
}

void ReaderDetailModel::setCurrentPage(int page) {
    set(m_currentPage, page, &ReaderDetailModel::positionsChanged);
}

TrackedPassages ReaderDetailModel::trackedAnchors() const {
    if (!m_tracked.isBuilt() || m_tracked.notesBesidePage() != notesBesidePage())
        m_tracked.rebuild(m_inputs.workspace->cards(), m_inputs.workspace->crossRefs(), m_inputs.document.id,
                          notesBesidePage());
    return m_tracked.anchors();
}

bool ReaderDetailModel::linkHereActive() const {
    return m_bindings && m_bindings->linkHereActive();
}

void ReaderDetailModel::navigateToAnchor(const WorkspaceAnchor& anchor) {
    if (m_compact && m_bindings)
        m_bindings->setShowNotes(false);
    if (anchor.documentId == m_inputs.document.id) {
        // A fresh id for every request, so that the same passage asked for twice moves twice.
        set(m_navTarget,
            std::optional(AnchorNavTarget{.id = QUuid::createUuid(),
                                          .pageIndex = anchor.pageIndex,
                                          .rect = boundingRect(anchor.quads)}),
            &ReaderDetailModel::navTargetChanged);
        return;
    }
    if (m_inputs.secondaryDoc && anchor.documentId == m_inputs.secondaryDoc->id) {
        Q_EMIT openBesideRequested(anchor.documentId, anchor);
        return;
    }
    Q_EMIT openDocumentRequested(anchor.documentId, anchor);
}

void ReaderDetailModel::navigateToPendingAnchor(std::optional<WorkspaceAnchor> anchor,
                                                std::optional<QUuid> token) {
    if (token == m_pendingNavToken)
        return; // the request this pane was opened at is shown by the load
    m_pendingNavToken = token;
    if (!token || !anchor)
        return;
    navigateToAnchor(*anchor);
}

void ReaderDetailModel::handleMenuAction(ReaderMenuAction action, const SelectionInfo& selection) {
    m_router.dispatch(action, selection);
}

// --- sheets and alerts ---

void ReaderDetailModel::setNothingToRemove(bool shown) {
    set(m_nothingToRemove, shown, &ReaderDetailModel::sheetsChanged);
}

void ReaderDetailModel::setBookmarkTitle(const QString& title) {
    set(m_bookmarkTitle, title, &ReaderDetailModel::sheetsChanged);
}

void ReaderDetailModel::saveBookmark() {
    // Read now, so that a later page or title change cannot reach the bookmark being stored.
    const QString trimmed = m_bookmarkTitle.trimmed();
    const int page = m_currentPage;
    const QString title = trimmed.isEmpty() ? QStringLiteral("Page ") + QString::number(page + 1) : trimmed;
    m_inputs.workspace->addBookmark(m_inputs.document.id, page, title);
}

void ReaderDetailModel::setShowBookmarkPrompt(bool shown) {
    set(m_showBookmarkPrompt, shown, &ReaderDetailModel::sheetsChanged);
}

void ReaderDetailModel::setAsking(bool asking) {
    set(m_isAsking, asking, &ReaderDetailModel::sheetsChanged);
}

void ReaderDetailModel::openAskSource(const QString& name, int page, int pageCount) {
    QList<QString> titles;
    for (const LibraryDocument& document : m_inputs.documents)
        titles.append(document.title);
    const auto index = AskSourceTarget::documentIndex(titles, name);
    if (!index)
        return;
    const LibraryDocument& found = m_inputs.documents[*index];
    if (found.id == m_inputs.document.id) {
        const qint64 pageIndex = AskSourceTarget::pageIndex(page, pageCount);
        set(m_navTarget,
            std::optional(AnchorNavTarget{.id = QUuid::createUuid(), .pageIndex = pageIndex, .rect = {}}),
            &ReaderDetailModel::navTargetChanged);
        return;
    }
    WorkspaceAnchor anchor;
    anchor.documentId = found.id;
    anchor.pageIndex = AskSourceTarget::pageIndex(page, 0);
    Q_EMIT openDocumentRequested(found.id, anchor);
}
