#include "ReaderDetail.h"

#include "BookmarkPrompt.h"
#include "NotesSheet.h"
#include "OfflineStateOverlay.h"
#include "assistant/AskCaseView.h"
#include "assistant/AskSignInSheet.h"
#include "comments/CommentBadgeLayer.h"
#include "comments/CommentSheet.h"
#include "comments/ReaderComments.h"
#include "common/ReaderBindings.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "keyboard/FocusReturn.h"
#include "links/LinkHereBar.h"
#include "links/LinkLabelSheet.h"
#include "links/LinkRelation.h"
#include "links/LinkTargetSheet.h"
#include "links/ModeBanner.h"
#include "links/ModeChip.h"
#include "links/VersionBadge.h"
#include "notes/ConnectorCanvas.h"
#include "notes/NotesCanvasView.h"
#include "pdf/FindBar.h"
#include "pdf/FloatingAIButton.h"
#include "pdf/InkCaptureLayer.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/ReaderLayout.h"
#include "shell/DesktopCommands.h"
#include "sync/api/AppInfo.h"
#include "sync/workspace/WorkspaceStore.h"
#include "text/PlainText.h"
#include "widgets/DragHandle.h"
#include "widgets/ElidingLabel.h"
#include "widgets/SheetPlacement.h"
#include "workspace/WorkspaceController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using Id = ReaderToolbarItem::Id;

// Puts the siblings on top of the others in this order (the last topmost). Raising a widget
// repaints it and what lies below it, so widgets already in that order are left as they are.
void stackOnTop(std::initializer_list<QWidget*> widgets) {
    const QObjectList& siblings = (*widgets.begin())->parentWidget()->children();
    if (siblings.size() >= qsizetype(widgets.size()) &&
        std::equal(widgets.begin(), widgets.end(), siblings.end() - qsizetype(widgets.size())))
        return;
    for (QWidget* widget : widgets)
        widget->raise();
}

// The pane's own buttons in toolbar order.
constexpr Id kItemOrder[] = {Id::Undo,     Id::Redo, Id::Pen,   Id::Highlighter, Id::Bookmark,
                             Id::Research, Id::Acts, Id::Brief, Id::Notepad};

DesktopCommands::Id commandFor(Id id) {
    using Command = DesktopCommands::Id;
    switch (id) {
    case Id::Undo:
        return Command::Undo;
    case Id::Redo:
        return Command::Redo;
    case Id::Pen:
        return Command::Pen;
    case Id::Highlighter:
        return Command::Highlighter;
    case Id::Bookmark:
        return Command::Bookmark;
    case Id::Research:
        return Command::Research;
    case Id::Acts:
        return Command::Acts;
    case Id::Brief:
        return Command::Brief;
    case Id::Notepad:
        return Command::Notes;
    }
    return Command::Bookmark;
}

constexpr int kAskInset = 16;
constexpr int kBadgeInset = 16;
// Narrower than this, the page area has no room for the version beside the page and zoom status.
constexpr int kBadgeRoomWidth = 380;
constexpr int kBannerTop = 10;
constexpr int kBannerMaxWidth = 560;

// The pane's sheets open over the pane, not over the middle of the window.
void openOver(QDialog* sheet, QWidget* pane) {
    SheetPlacement::centerOver(sheet, pane);
    sheet->open();
}

QMessageBox* openAlert(QWidget* parent, const QString& title, const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::Ok, parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setTextFormat(Qt::PlainText);
    alert->open();
    return alert;
}

} // namespace

ReaderDetail::ReaderDetail(std::unique_ptr<ReaderDetailModel> model, QNetworkAccessManager* network,
                           std::shared_ptr<Clock> clock, ReaderToolbar::Desktop desktop, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_clock(clock ? std::move(clock) : Clock::system()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 4, 8, 4);
    m_title = new ElidingLabel(QString(), ToneLabel::Tone::Primary, this);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    // Enough to read the start of a title; the tool bar moves its last actions into its overflow menu
    // first.
    m_title->setMinimumWidth(120);
    bar->addWidget(m_title, 1);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(m_toolbar, 0, Qt::AlignRight);
    column->addLayout(bar);

    m_row = new QWidget(this);
    m_row->installEventFilter(this);
    column->addWidget(m_row, 1);

    m_pdfArea = new QWidget(m_row);
    m_pdfArea->setObjectName(QStringLiteral("pdfArea"));
    m_pdfArea->installEventFilter(this);
    m_pdf = new PDFKitView(m_pdfArea, m_clock, network);
    m_pdf->pdfView()->setTextSupply(m_model->pdfText());
    m_pdf->setViewBox(&m_pdfBox);
    m_pdf->setAnnotationProvider(&m_model->markup().store());
    m_offline = new OfflineStateOverlay(m_pdfArea);
    m_offline->setObjectName(QStringLiteral("offlineOverlay"));
    m_ask = new FloatingAIButton(m_pdfArea);
    m_ask->setObjectName(QStringLiteral("askButton"));
    m_linkBar = new LinkHereBar(m_pdfArea);
    m_linkBar->setObjectName(QStringLiteral("linkHereBar"));
    m_linkBar->hide();
    m_chip = new ModeChip(m_pdfArea);
    m_chip->setObjectName(QStringLiteral("modeChip"));
    m_chip->hide();
    m_badge = new VersionBadge(AppInfo::versionString(), m_pdfArea);
    m_badge->setObjectName(QStringLiteral("versionBadge"));
    const auto divider = [this](const QString& name) {
        auto* handle = new DragHandle(DragHandle::Look::Divider, m_row);
        handle->setFixedWidth(int(ReaderLayout::kDividerWidth));
        handle->setObjectName(name);
        return handle;
    };
    m_splitHandle = divider(QStringLiteral("splitDivider"));
    m_notesHandle = divider(QStringLiteral("notesDivider"));
    m_connectors = new ConnectorCanvas(m_row);
    m_connectors->setObjectName(QStringLiteral("connectors"));
    m_connectors->hide();

    // Opening the pane puts the focus on the page, so that the page keys scroll it.
    setFocusProxy(m_pdf->pdfView());
    // Zoom, hits and page keys act on this document wherever the focus is in the window.
    m_pdf->setKeysWindowWide();

    m_readerToolbar = new ReaderToolbar(m_toolbar, std::move(desktop));
    m_readerToolbar->setObjectName(QStringLiteral("readerToolbar"));
    m_readerToolbar->setIconColor(palette().color(QPalette::ButtonText));
    buildToolbar();

    connect(m_readerToolbar, &ReaderToolbar::findRequested, this, [this] { m_model->find(); });
    connect(m_readerToolbar, &ReaderToolbar::shareFailed, this,
            [this](const QString& message) { openAlert(this, QStringLiteral("Share PDF"), message); });
    // Before the model acts on it: whether a removal that finds nothing of ours is over the file's
    // own marks, which the alert then names.
    connect(m_pdf, &PDFKitView::menuAction, this, [this](ReaderMenuAction action, const SelectionInfo& info) {
        if (action == ReaderMenuAction::RemoveHighlight)
            m_removalOverFileMarks = m_pdf->pdfView()->coversFileTextMarks(info);
        m_model->handleMenuAction(action, info);
    });
    connect(m_pdf, &PDFKitView::anchorPositionsChanged, this,
            [this](const AnchorPositions& positions) { m_model->setSourcePositions(positions); });
    connect(m_pdf, &PDFKitView::pageChanged, this, [this](int page) { m_model->setCurrentPage(page); });
    connect(m_offline, &OfflineStateOverlay::retryRequested, this, [this] { m_model->retryDownload(); });
    const auto ask = [this] {
        m_model->setAsking(true);
        showAskSheet();
        Q_EMIT askRequested();
    };
    connect(m_ask, &FloatingAIButton::clicked, this, ask);
    connect(m_askAction, &QAction::triggered, this, ask);
    connect(m_splitHandle, &DragHandle::dragged, this,
            [this](QPointF translation) { m_model->dragSplitDivider(translation.x(), m_row->width()); });
    connect(m_splitHandle, &DragHandle::released, this, [this] { m_model->endSplitDrag(m_row->width()); });
    connect(m_notesHandle, &DragHandle::dragged, this,
            [this](QPointF translation) { m_model->dragNotesDivider(translation.x(), m_row->width()); });
    connect(m_notesHandle, &DragHandle::released, this, [this] { m_model->endNotesDrag(m_row->width()); });
    connect(m_linkBar, &LinkHereBar::linkHereClicked, this, &ReaderDetail::linkHere);
    connect(m_linkBar, &LinkHereBar::cancelClicked, this, [this] {
        // The bar shows the waiting cross-reference while there is one.
        if (m_model->bindings().pendingLinkAnchor())
            m_model->links().cancelCrossRefLinking();
        else
            m_model->links().cancelCommentLinking();
    });
    connect(m_chip, &ModeChip::clicked, this, [this] { m_model->setInkTool(std::nullopt); });
    connect(&m_cardPoints, &CardPointChannel::pointsChanged, this, &ReaderDetail::refreshConnectors);

    connectModel();
    m_model->start();
    refresh();
}

void ReaderDetail::connectModel() {
    ReaderDetailModel* state = m_model.get();
    m_comments = &m_model->comments();
    m_badges = new CommentBadgeLayer(*m_comments, m_pdfArea);
    m_badges->setObjectName(QStringLiteral("commentBadges"));
    m_badges->setLabelColor([](const QString& label) { return LinkRelations::color(label); });
    m_badges->setGeometry(m_pdfArea->rect());
    m_badges->show();
    m_pdf->setAnnotationProvider(&m_model->markup().store());
    connect(state, &ReaderDetailModel::layoutChanged, this, &ReaderDetail::refreshLayout);
    connect(state, &ReaderDetailModel::inkChanged, this, &ReaderDetail::refreshInk);
    connect(state, &ReaderDetailModel::sourceChanged, this, &ReaderDetail::refreshSource);
    connect(state, &ReaderDetailModel::positionsChanged, this, &ReaderDetail::refreshPositions);
    connect(state, &ReaderDetailModel::navTargetChanged, this,
            [this] { m_pdf->setNavTarget(m_model->navTarget()); });
    connect(state, &ReaderDetailModel::linksChanged, this, &ReaderDetail::refreshLinks);
    connect(state, &ReaderDetailModel::sheetsChanged, this, [this] {
        refreshAlert();
        refreshSheets();
    });
    connect(state, &ReaderDetailModel::findRequested, m_pdf, &PDFKitView::openFind);
    connect(state, &ReaderDetailModel::researchRequested, this, &ReaderDetail::researchRequested);
    connect(state, &ReaderDetailModel::actsRequested, this, &ReaderDetail::actsRequested);
    connect(state, &ReaderDetailModel::openDocumentRequested, this, &ReaderDetail::openDocumentRequested);
    connect(state, &ReaderDetailModel::switchDocumentRequested, this, &ReaderDetail::switchDocumentRequested);
    connect(state, &ReaderDetailModel::openBesideRequested, this, &ReaderDetail::openBesideRequested);
    connect(m_comments, &ReaderComments::changed, this, &ReaderDetail::refreshCommentSheet);
    connect(m_comments, &ReaderComments::changed, this, &ReaderDetail::refreshSheets);
    connect(m_comments, &ReaderComments::changed, this, &ReaderDetail::refreshNotesPanelInputs);
}

void ReaderDetail::setModel(std::unique_ptr<ReaderDetailModel> model) {
    if (!model)
        return;
    // The sheets and alerts of the document shown close. Each goes later, as the model and badge
    // layer do: one of them may be what asked for the switch, with its call still under way.
    for (QWidget* open :
         std::initializer_list<QWidget*>{m_commentSheet, m_targetSheet, m_labelSheet, m_bookmarkPrompt,
                                         m_alert, m_needsSelection, m_askSheet}) {
        if (!open)
            continue;
        disconnect(open, nullptr, this, nullptr);
        open->hide();
        open->deleteLater();
    }
    m_commentSheet = nullptr;
    m_targetSheet = nullptr;
    m_labelSheet = nullptr;
    m_bookmarkPrompt = nullptr;
    m_alert = nullptr;
    m_needsSelection = nullptr;
    m_askSheet = nullptr;
    delete m_inkLayer; // a stroke in progress belonged to the document shown
    disconnect(m_model.get(), nullptr, this, nullptr);
    disconnect(m_model.get(), nullptr, m_pdf, nullptr);
    disconnect(m_comments, nullptr, this, nullptr);
    m_badges->hide();
    m_badges->deleteLater();
    // The page shows nothing of the document shown, its search included, until the new one loads.
    m_pdf->findBar()->field()->clear();
    m_pdf->findBar()->dismiss();
    m_pdf->setSource(std::nullopt);
    ReaderDetailModel* shown = m_model.release();
    shown->setParent(this);
    shown->deleteLater();
    m_model = std::move(model);
    connectModel();
    m_model->start();
    updateCompact();
    refresh();
    layoutPdfArea();
}

QList<IconWarmUp::Shape> ReaderDetail::iconShapes() {
    constexpr int kSize = 20; // the toolbar's, as refreshToolbar and ReaderToolbar::setIconColor draw them
    QList<IconWarmUp::Shape> shapes{{QStringLiteral("magnifyingglass"), kSize},
                                    {QStringLiteral("square.and.arrow.up"), kSize},
                                    // what else a pane draws as it opens, as the widgets draw them
                                    {QStringLiteral("sparkles"), FloatingAIButton::pictogramSide()},
                                    {QStringLiteral("wifi.slash"), 44},
                                    {QStringLiteral("xmark.circle.fill"), 16},
                                    {QStringLiteral("link"), 14}};
    QSet<QString> seen;
    for (const std::optional<InkTool> tool : {std::optional<InkTool>(), std::optional(InkTool::Pen)})
        for (const bool notes : {false, true})
            for (const ReaderToolbarItem& item : ReaderToolbarItem::items(tool, true, true, true, notes))
                if (!seen.contains(item.systemImage)) {
                    seen.insert(item.systemImage);
                    shapes.append({item.systemImage, kSize});
                }
    return shapes;
}

ReaderDetail::~ReaderDetail() {
    if (m_sheet)
        delete m_sheet->takePanel();
    // The panel hands pending typing to the workspace while the pane's state is still whole.
    delete m_notesPanel;
    // The view reads the store until it goes; the store belongs to the model.
    delete m_pdf;
}

void ReaderDetail::buildToolbar() {
    for (Id id : kItemOrder) {
        auto* action = m_toolbar->addAction(QString());
        m_actions.insert(id, action);
        connect(action, &QAction::triggered, this, [this, id] { m_model->trigger(id); });
        // Research and Acts are the window's own shortcuts (they work without a document too);
        // here the buttons only name them.
        if (id != Id::Research && id != Id::Acts)
            action->setShortcuts(DesktopCommands::keys(commandFor(id)));
        // Undo and redo act wherever the focus is inside the pane (the page included), so that a
        // text field elsewhere keeps its own; the rest act anywhere in the window.
        const bool paneOnly = id == Id::Undo || id == Id::Redo;
        action->setShortcutContext(paneOnly ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
        addAction(action);
    }
    QAction* find = m_readerToolbar->findAction();
    find->setShortcuts(DesktopCommands::keys(DesktopCommands::Id::Find));
    find->setToolTip(DesktopCommands::toolTip(DesktopCommands::Id::Find));
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);

    m_askAction = new QAction(DesktopCommands::spec(DesktopCommands::Id::Assistant).name, this);
    m_askAction->setShortcuts(DesktopCommands::keys(DesktopCommands::Id::Assistant));
    m_askAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_askAction);
    m_ask->setToolTip(DesktopCommands::toolTip(DesktopCommands::Id::Assistant));

    // The toolbar's buttons take the focus from Tab, like any other button of the window.
    for (QAction* action : m_toolbar->actions())
        if (QWidget* button = m_toolbar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
    refreshToolbar();
    m_readerToolbar->setDocumentURL(m_model->shareableFile());
}

void ReaderDetail::refresh() {
    m_title->setFullText(m_model->document().title);
    refreshToolbar();
    m_readerToolbar->setDocumentURL(m_model->shareableFile());

    m_pdf->setSource(m_model->pdfSource());
    m_pdf->setLinkHereActive(m_model->linkHereActive());
    m_pdf->setDrawingActive(m_model->inkTool().has_value());
    m_pdf->setNavTarget(m_model->navTarget());
    m_pdf->setTrackedAnchors(m_model->trackedAnchors());
    m_offline->setState(m_model->offlineState(), m_model->downloadUnreachable());

    refreshInkLayer();
    refreshNotesPresentation();
    refreshNotesPanelInputs();
    refreshAlert();
    m_badges->setPositions(m_model->sourcePositions());
    refreshBanner();
    refreshSheets();
    layoutRow();
}

void ReaderDetail::refreshLayout() {
    refreshToolbar();                                    // the notes button shows whether the notes are on
    m_pdf->setTrackedAnchors(m_model->trackedAnchors()); // tracked only while the notes stand beside
    refreshNotesPresentation();
    refreshNotesPanelInputs();
    layoutRow();
}

void ReaderDetail::refreshInk() {
    refreshToolbar();
    m_pdf->setDrawingActive(m_model->inkTool().has_value());
    refreshInkLayer();
    refreshBanner();
}

void ReaderDetail::refreshSource() {
    m_readerToolbar->setDocumentURL(m_model->shareableFile());
    m_pdf->setSource(m_model->pdfSource());
    m_offline->setState(m_model->offlineState(), m_model->downloadUnreachable());
}

void ReaderDetail::refreshPositions() {
    m_badges->setPositions(m_model->sourcePositions());
    if (auto* notes = qobject_cast<NotesCanvasView*>(m_notesPanel.data()))
        notes->model().setCurrentPage(m_model->currentPage());
    refreshConnectors();
}

void ReaderDetail::refreshLinks() {
    m_pdf->setLinkHereActive(m_model->linkHereActive());
    m_pdf->setTrackedAnchors(m_model->trackedAnchors());
    refreshNotesPanelInputs();
    refreshBanner();
    refreshSheets();
    refreshConnectors();
}

void ReaderDetail::editComment(QUuid cardId) {
    for (const WorkspaceObject& card : m_comments->workspace().cards())
        if (card.id == cardId)
            return m_comments->editComment(card);
}

void ReaderDetail::refreshCommentSheet() {
    const auto& target = m_comments->editingComment();
    if (m_commentSheet && (!target || target->id != m_commentSheet->commentId())) {
        CommentSheet* sheet = m_commentSheet;
        m_commentSheet = nullptr;
        if (sheet->isVisible())
            sheet->done(QDialog::Rejected);
        sheet->deleteLater();
    }
    if (!target || m_commentSheet)
        return;
    m_commentSheet = new CommentSheet(*target, *m_comments, m_model->inputs().documents, this);
    openOver(m_commentSheet, this);
}

void ReaderDetail::refreshNotesPanelInputs() {
    auto* notes = qobject_cast<NotesCanvasView*>(m_notesPanel.data());
    if (!notes)
        return;
    NotesPanelModel& panel = notes->model();
    panel.setAsList(m_sheet != nullptr);
    panel.setDocumentId(m_model->document().id);
    panel.setDocuments(m_model->inputs().documents);
    panel.setCurrentPage(m_model->currentPage());
    panel.setLinkingCommentId(m_model->bindings().linkingCommentId());
    panel.setFocusCardId(m_comments->focusCardId());
}

void ReaderDetail::refreshConnectors() {
    const bool shown = m_model->notesBesidePage() && m_notesPanel && !m_sheet;
    m_connectors->setVisible(shown);
    if (!shown)
        return;
    m_connectors->setGeometry(m_row->rect());
    m_connectors->raise();
    // The PDF view reports passages in its own coordinates; the curves are drawn in the row's.
    const QPointF offset = m_pdf->pdfView()->mapTo(m_row, QPoint(0, 0));
    AnchorPositions sources = m_model->sourcePositions();
    if (!offset.isNull())
        for (QPointF& point : sources)
            point += offset;
    // Only the cards on or near the screen have curves: the canvas gets those, looked up by id, and
    // never keeps the workspace's whole list (which would make its next edit copy every card).
    const QHash<QUuid, QPointF>& points = m_cardPoints.points();
    QList<WorkspaceObject> cards;
    cards.reserve(points.size());
    const WorkspaceStore& store = *m_model->inputs().workspace->store();
    for (auto it = points.cbegin(); it != points.cend(); ++it)
        if (std::optional<WorkspaceObject> card = store.object(it.key()))
            cards.append(std::move(*card));
    // In the list's order (oldest first), so that later curves draw over earlier ones as before.
    std::sort(cards.begin(), cards.end(), [](const WorkspaceObject& a, const WorkspaceObject& b) {
        return std::pair(a.updatedAt, a.id) < std::pair(b.updatedAt, b.id);
    });
    m_connectors->setInputs(std::move(cards), std::move(sources), points, m_notesPanel->x());
}

void ReaderDetail::linkHere() {
    ReaderPDFView* view = m_pdfBox.pdfView;
    m_model->links().linkHere(view ? view->makeSelectionInfo() : std::nullopt);
}

void ReaderDetail::refreshBanner() {
    const ReaderBindings& bindings = m_model->bindings();
    const auto banner = ModeBanner::choose(bindings.pendingLinkAnchor().has_value(),
                                           bindings.linkingCommentId().has_value(), m_model->inkTool());
    const bool bar = banner && banner->kind != ModeBanner::Kind::InkChip;
    const bool chip = banner && banner->kind == ModeBanner::Kind::InkChip;
    if (bar)
        m_linkBar->setPrompt(banner->text);
    if (chip)
        m_chip->setContent(banner->text, banner->systemImage);
    m_linkBar->setVisible(bar);
    m_chip->setVisible(chip);
    layoutPdfArea();

    // The bar's alert, only while the bar and its button are shown.
    if (m_model->links().linkNeedsSelection() && bar && !m_needsSelection) {
        m_needsSelection =
            openAlert(this, QStringLiteral("Select the text first"),
                      QStringLiteral("Highlight the passage you want to link to, then click “Link here”."));
        connect(m_needsSelection, &QMessageBox::finished, this,
                [this] { m_model->links().setLinkNeedsSelection(false); });
    } else if (m_model->links().linkNeedsSelection() && !bar) {
        m_model->links().setLinkNeedsSelection(false);
    }
}

void ReaderDetail::refreshSheets() {
    // A closed sheet lingers until its deferred deletion; only an open one stands in the way.
    const auto isOpen = [](QWidget* sheet) {
        return sheet && sheet->isVisible();
    };
    PassageLinks& links = m_model->links();
    if (links.showLinkTarget() && !isOpen(m_targetSheet)) {
        m_targetSheet = new LinkTargetSheet(m_model->inputs().documents, m_model->document().id, this);
        m_targetSheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_targetSheet, &LinkTargetSheet::pickThisDocument, &links, &PassageLinks::pickThisDocument);
        connect(m_targetSheet, &LinkTargetSheet::pickWholeDocument, &links, &PassageLinks::pickWholeDocument);
        connect(m_targetSheet, &LinkTargetSheet::pickTextIn, &links, &PassageLinks::pickTextInDocument);
        connect(m_targetSheet, &QDialog::finished, &links, &PassageLinks::linkTargetSheetDismissed);
        openOver(m_targetSheet, this);
    }
    // One sheet at a time: the label sheet waits for the target sheet to have closed.
    if (m_comments->labelTarget() && !isOpen(m_labelSheet) && !isOpen(m_targetSheet)) {
        const LinkLabelTarget target = *m_comments->labelTarget();
        m_labelSheet = new LinkLabelSheet(target.existing, PassageLinks::labelPresets, this);
        m_labelSheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_labelSheet, &LinkLabelSheet::saved, &links,
                [links = &links, target](const QString& label) { links->saveLinkLabel(label, target); });
        connect(m_labelSheet, &QDialog::finished, this, [this, target] {
            if (m_comments->labelTarget() == target)
                m_comments->setLabelTarget(std::nullopt);
            else
                refreshSheets(); // a link made while this sheet was open gets its own
        });
        openOver(m_labelSheet, this);
    }
    if (m_model->showBookmarkPrompt() && !isOpen(m_bookmarkPrompt)) {
        m_bookmarkPrompt = new BookmarkPrompt(m_model->currentPage(), m_model->bookmarkTitle(), this);
        m_bookmarkPrompt->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_bookmarkPrompt, &BookmarkPrompt::added, this, [this](const QString& title) {
            m_model->setBookmarkTitle(title);
            m_model->saveBookmark();
        });
        connect(m_bookmarkPrompt, &QDialog::finished, this,
                [this] { m_model->setShowBookmarkPrompt(false); });
        openOver(m_bookmarkPrompt, this);
    }
}

void ReaderDetail::refreshToolbar() {
    const QList<ReaderToolbarItem> items = m_model->toolbarItems();
    QSet<Id> shown;
    for (const ReaderToolbarItem& item : items) {
        shown.insert(item.id);
        QAction* action = m_actions.value(item.id);
        // Drawn in the look's text colour, so that the icons follow light and dark.
        const QColor tint = item.tintedOrange ? QColor(255, 149, 0) : palette().color(QPalette::ButtonText);
        action->setIcon(QIcon(SystemIcons::tinted(item.systemImage, 20, tint, devicePixelRatioF())));
        action->setText(item.accessibleName);
        action->setToolTip(
            PlainText::toolTip(DesktopCommands::toolTip(item.accessibleName, commandFor(item.id))));
        action->setEnabled(item.enabled);
        action->setCheckable(item.id == Id::Pen || item.id == Id::Highlighter);
        action->setChecked((item.id == Id::Pen && m_model->inkTool() == InkTool::Pen) ||
                           (item.id == Id::Highlighter && m_model->inkTool() == InkTool::Highlighter));
    }
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setVisible(shown.contains(it.key()));
}

void ReaderDetail::refreshInkLayer() {
    const auto tool = m_model->inkTool();
    if (m_inkLayer && (!tool || m_inkLayer->tool() != *tool))
        delete m_inkLayer; // a stroke in progress goes with it
    if (!tool || m_inkLayer)
        return;
    QWidget* viewport = m_pdf->pdfView()->viewport();
    m_inkLayer = new InkCaptureLayer(*tool, viewport);
    m_inkLayer->setObjectName(QStringLiteral("inkLayer"));
    m_inkLayer->setGeometry(viewport->rect());
    viewport->installEventFilter(this);
    connect(m_inkLayer, &InkCaptureLayer::strokeFinished, this,
            [this, chosen = *tool](const QList<QPointF>& points) { captureInkStroke(points, chosen); });
    m_inkLayer->show();
    m_inkLayer->raise();
    // The page takes the keys while drawing, so that Escape from there ends the tool.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || focused == m_toolbar->widgetForAction(m_actions[Id::Pen]) ||
        focused == m_toolbar->widgetForAction(m_actions[Id::Highlighter]))
        m_pdf->pdfView()->setFocus(Qt::OtherFocusReason);
}

bool ReaderDetail::event(QEvent* event) {
    // Escape ends the pen or highlighter before it ends text editing (the window's Escape).
    if (event->type() == QEvent::ShortcutOverride && m_model->inkTool() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ReaderDetail::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_model->inkTool()) {
        m_model->setInkTool(std::nullopt);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReaderDetail::captureInkStroke(const QList<QPointF>& viewPoints, InkTool tool) {
    ReaderPDFView* view = m_pdfBox.pdfView;
    if (!view || !view->document() || viewPoints.isEmpty())
        return;
    const int page = view->pageAt(viewPoints.first());
    if (page < 0)
        return;
    QList<QPointF> pagePoints;
    pagePoints.reserve(viewPoints.size());
    for (const QPointF& point : viewPoints)
        pagePoints.append(view->convertToPage(point, page));
    m_model->captureStroke(pagePoints, page, tool);
}

void ReaderDetail::setNotesPanel(QWidget* panel) {
    if (m_notesPanel == panel)
        return;
    if (auto* notes = qobject_cast<NotesCanvasView*>(m_notesPanel.data()))
        notes->setCardPointChannel(nullptr);
    if (auto* notes = qobject_cast<NotesCanvasView*>(panel))
        notes->setCardPointChannel(&m_cardPoints);
    if (m_sheet)
        m_sheet->takePanel();
    delete m_notesPanel;
    m_notesPanel = panel;
    // Hidden beside the page with the focus in a card, it hands the focus back.
    FocusReturn::watchPanel(panel);
    if (panel && m_sheet)
        m_sheet->setPanel(panel);
    else if (panel)
        panel->setParent(m_row);
    refresh();
}

void ReaderDetail::setSecondaryPane(QWidget* pane) {
    if (m_secondary && m_secondary != pane)
        delete m_secondary;
    m_secondary = pane;
    if (pane)
        pane->setParent(m_row);
    refresh();
}

void ReaderDetail::refreshNotesPresentation() {
    const bool sheet = m_model->notesSheetShown();
    if (sheet && !m_sheet) {
        m_sheet = new NotesSheet(this);
        if (m_notesPanel)
            m_sheet->setPanel(m_notesPanel);
        connect(m_sheet, &QDialog::finished, this, [this] {
            if (!m_sheet)
                return;
            NotesSheet* closing = m_sheet;
            m_sheet.clear();
            if (QWidget* panel = closing->takePanel()) {
                panel->setParent(m_row);
                m_notesPanel = panel;
            }
            closing->deleteLater();
            m_model->setNotesSheetShown(false);
            refresh();
        });
        openOver(m_sheet, this);
    } else if (!sheet && m_sheet) {
        NotesSheet* closing = m_sheet;
        m_sheet.clear();
        if (QWidget* panel = closing->takePanel())
            panel->setParent(m_row);
        closing->deleteLater();
    }
}

void ReaderDetail::refreshAlert() {
    if (!m_model->nothingToRemove() || m_alert)
        return;
    // A highlight the file itself carries is drawn with the page but is no mark of ours: the alert
    // says so rather than deny what the page shows.
    m_alert = m_removalOverFileMarks
                  ? openAlert(this, kFileMarkTitle, kFileMarkMessage)
                  : openAlert(this, QStringLiteral("No highlight here"),
                              QStringLiteral(
                                  "Select text that's already highlighted, then choose Remove Highlight."));
    connect(m_alert, &QMessageBox::finished, this, [this] { m_model->setNothingToRemove(false); });
}

void ReaderDetail::setCompactOverride(std::optional<bool> compact) {
    m_compactOverride = compact;
    updateCompact();
}

void ReaderDetail::updateCompact() {
    m_model->setCompact(m_compactOverride.value_or(ReaderLayout::isCompact(window()->width())));
}

void ReaderDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_readerToolbar->setIconColor(palette().color(QPalette::ButtonText));
        refreshToolbar();
    }
}

void ReaderDetail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCompact();
}

bool ReaderDetail::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_row)
            layoutRow();
        else if (watched == m_pdfArea)
            layoutPdfArea();
        else if (m_inkLayer && watched == m_inkLayer->parent())
            m_inkLayer->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void ReaderDetail::layoutRow() {
    const int width = m_row->width();
    const int height = m_row->height();
    const int divider = int(ReaderLayout::kDividerWidth);
    int trailing = width;

    const bool notes = m_model->notesBesidePage() && m_notesPanel;
    m_notesHandle->setVisible(notes);
    if (m_notesPanel && !m_sheet)
        m_notesPanel->setVisible(notes);
    if (notes) {
        const int panelWidth = int(m_model->notesWidth(width));
        trailing -= panelWidth;
        m_notesPanel->setGeometry(trailing, 0, panelWidth, height);
        trailing -= divider;
        m_notesHandle->setGeometry(trailing, 0, divider, height);
    }

    const bool secondary = m_model->secondaryShown() && m_secondary;
    m_splitHandle->setVisible(secondary);
    if (m_secondary)
        m_secondary->setVisible(secondary);
    if (secondary) {
        const int paneWidth = int(m_model->splitWidth(width));
        trailing -= paneWidth;
        m_secondary->setGeometry(trailing, 0, paneWidth, height);
        trailing -= divider;
        m_splitHandle->setGeometry(trailing, 0, divider, height);
    }
    m_pdfArea->setGeometry(0, 0, std::max(0, trailing), height);
    refreshConnectors();
}

void ReaderDetail::layoutPdfArea() {
    const QRect area = m_pdfArea->rect();
    m_pdf->setGeometry(area);
    m_offline->setGeometry(area);
    m_badges->setGeometry(area);
    m_ask->move(area.right() + 1 - kAskInset - m_ask->width(),
                area.bottom() + 1 - kAskInset - m_ask->height());
    // At narrow widths the centred page status would run under the button.
    m_pdf->setStatusKeepClear(m_ask->geometry().translated(-m_pdf->pos()));
    m_badge->move(area.left() + kBadgeInset, area.bottom() + 1 - kBadgeInset - m_badge->height());
    // Beside a narrow page the version would run into the page and zoom status in the middle: it
    // gives way.
    m_badge->setVisible(area.width() >= kBadgeRoomWidth);
    for (QWidget* banner : {static_cast<QWidget*>(m_linkBar), static_cast<QWidget*>(m_chip)}) {
        if (banner->isHidden()) // not isVisible(): the pane may not be shown yet
            continue;
        const int width =
            std::min({banner->sizeHint().width(), kBannerMaxWidth, std::max(0, area.width() - 32)});
        const int height =
            banner->hasHeightForWidth() ? banner->heightForWidth(width) : banner->sizeHint().height();
        banner->setGeometry(area.left() + (area.width() - width) / 2, area.top() + kBannerTop, width, height);
    }
    stackOnTop({m_badges, m_offline, m_ask, m_badge, m_linkBar, m_chip});
}

void ReaderDetail::showAskSheet() {
    if (m_askSheet)
        return;
    const ReaderDetailModel::Inputs& inputs = m_model->inputs();
    if (inputs.askContext && m_model->askControllers() && inputs.workspace) {
        const QString title = inputs.caseTitle.isEmpty() ? inputs.document.title : inputs.caseTitle;
        // Opening a source closes the sheet first, then finds the document and its page.
        auto sheet = std::make_shared<QPointer<QDialog>>();
        auto openSource = [this, sheet](const QString& name, int page) {
            if (*sheet)
                (*sheet)->close();
            m_model->openAskSource(name, page, m_pdf->pdfView()->pageCount());
        };
        m_askSheet = new AskCaseView(*m_model->askControllers(), *inputs.askContext,
                                     inputs.workspace->projectId(), inputs.caseCNR, title, openSource, this);
        *sheet = m_askSheet;
    } else {
        m_askSheet = new AskSignInSheet(this);
    }
    m_askSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_askSheet, &QDialog::finished, this, [this] { m_model->setAsking(false); });
    openOver(m_askSheet, this);
}
