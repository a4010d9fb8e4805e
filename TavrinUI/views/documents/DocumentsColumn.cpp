/*
 * Shows the current project's documents. A header holds the title and the add menu, and a case bar
 * appears when a case is linked. A stack switches between no project, no documents and the list,
 * and an offline progress pill floats over the bottom of the column. The list shows
 * DocumentsColumnModel rows painted by DocumentRowDelegate. Its selection is synced both ways with
 * ReaderShellState's selected document, with m_updatingSelection keeping the two directions apart.
 * eventFilter takes the mouse and keys first, so header rows, bookmarks and the disclosure never
 * change the selection. ShellAlerts' deletion and failure messages appear as AlertDialogs whose
 * buttons report back through QPointers.
 */
#include "DocumentsColumn.h"

#include "DocumentRowDelegate.h"
#include "LinkedCaseBar.h"
#include "OfflineProgressPill.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "documents/DocumentMenus.h"
#include "documents/DocumentTexts.h"
#include "icons/SystemIcons.h"
#include "shell/ReaderShellState.h"
#include "text/PlainText.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidingLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pill's gap from the column's bottom edge.
constexpr int kPillBottom = 14;

} // namespace

DocumentsColumn::DocumentsColumn(ReaderShellState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(new DocumentsColumnModel(state, this)) {
    setMinimumWidth(240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    auto* bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(16, 10, 10, 6);
    bar->setSpacing(6);
    m_title = new ElidingLabel(QString(), ToneLabel::Tone::Primary, m_header);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    m_add = new QToolButton(m_header);
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(18, 18));
    // A click opens the menu straight away; the style sheet hides the menu arrow.
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setAccessibleName(QStringLiteral("Add documents"));
    m_add->setToolTip(PlainText::toolTip(m_add->accessibleName()));
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* addMenu = new QMenu(m_add);
    // The menu is rebuilt each time it opens, so its entries match the project and offline state
    // of that moment.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] { fillAddMenu(*addMenu); });
    m_add->setMenu(addMenu);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_add);
    layout->addWidget(m_header);

    m_caseBar = new LinkedCaseBar(this);
    connect(m_caseBar, &LinkedCaseBar::changeCaseRequested, m_model, &DocumentsColumnModel::chooseCase);
    connect(m_caseBar, &LinkedCaseBar::unlinkRequested, m_model, &DocumentsColumnModel::unlinkCase);
    layout->addWidget(m_caseBar);

    m_stack = new QStackedWidget(this);
    m_noProject = new ContentUnavailableView(QStringLiteral("folder"), QStringLiteral("Select a project"),
                                             QString(), m_stack);
    m_noDocuments = new ContentUnavailableView(QStringLiteral("doc"), QStringLiteral("No documents yet"),
                                               QString(), m_stack);
    m_list = new QListView(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows differ in height: bookmarks are 28 pixels, the other rows 34.
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    // Right clicks raise customContextMenuRequested, handled below.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column's background shows through; the rows draw their own selection.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setModel(m_model);
    m_delegate = new DocumentRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // The viewport's filter receives the mouse events, and the list's own filter receives the key
    // presses.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_stack->addWidget(m_noProject);
    m_stack->addWidget(m_noDocuments);
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);

    // The pill is a child of the column outside the layout, placed by placePill and raised above
    // the stack.
    m_pill = new OfflineProgressPill(this);
    m_pill->hide();
    m_spinnerTimer.setInterval(ActivitySpinner::kStepMs);
    // Each tick moves the delegate's spinners one step and repaints the rows. refreshPill runs the
    // timer only while the pill shows.
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_delegate->advanceSpinner();
        m_list->viewport()->update();
    });

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DocumentsColumn::takeSelection);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        // A click below the last row opens no menu, and neither does a row for which makeRowMenu
        // returns null.
        if (!index.isValid())
            return;
        if (QMenu* menu = makeRowMenu(index.row(), this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(at));
        }
    });
    connect(m_model, &DocumentsColumnModel::projectChanged, this, &DocumentsColumn::refreshProject);
    connect(m_model, &DocumentsColumnModel::offlineProgressChanged, this, &DocumentsColumn::refreshPill);
    // The rows are rebuilt whenever one changes (a file saved offline, a bookmark added): the row the
    // keys act on, and its focus ring, stay where they were.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        // The row's value is kept, not its index, because a reset can move or renumber the rows.
        m_currentBeforeReset =
            current.isValid() ? std::optional(m_model->rows().value(current.row())) : std::nullopt;
    });
    // Connected in this order, so keepCurrentRow moves the current index only after showSelection
    // has set the selection.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DocumentsColumn::showSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DocumentsColumn::keepCurrentRow);
    // Without a state there is no selection sync and no alerts.
    if (m_state) {
        connect(m_state, &ReaderShellState::selectedDocumentChanged, this, &DocumentsColumn::showSelection);
        connect(m_state->alerts(), &ShellAlerts::deleteDocCandidateChanged, this,
                &DocumentsColumn::presentDeletion);
        // Both failure messages share presentFailure and pass the setter that clears them.
        connect(m_state->alerts(), &ShellAlerts::deleteFailureMessageChanged, this, [this] {
            presentFailure(m_deleteFailureAlert, QStringLiteral("Couldn't delete the file"),
                           m_state->alerts()->deleteFailureMessage(), &ShellAlerts::setDeleteFailureMessage);
        });
        connect(m_state->alerts(), &ShellAlerts::linkFailureMessageChanged, this, [this] {
            presentFailure(m_linkFailureAlert, QStringLiteral("Couldn't link the case"),
                           m_state->alerts()->linkFailureMessage(), &ShellAlerts::setLinkFailureMessage);
        });
    }
    // Brings the new column into line with the state as it already is.
    restyle();
    refreshProject();
    refreshPill();
    showSelection();
}

QWidget* DocumentsColumn::content() const {
    return m_stack->currentWidget();
}

void DocumentsColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Ignored while restyle runs, so a palette change raised during it does not start it again.
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void DocumentsColumn::restyle() {
    m_restyling = true;
    m_add->setIcon(SystemIcons::tinted(QStringLiteral("plus"), 18, palette().color(QPalette::Highlight),
                                       devicePixelRatioF()));
    m_restyling = false;
}

void DocumentsColumn::paintEvent(QPaintEvent*) {
    // The column paints its own opaque background, since the list and its viewport fill none.
    QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
}

void DocumentsColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePill();
}

void DocumentsColumn::refreshProject() {
    // The header shows only with a project, and the case bar only when that project has a cnr.
    const std::optional<LibraryProject>& project = m_model->currentProject();
    m_header->setVisible(project.has_value());
    m_caseBar->setVisible(project && project->cnr);
    if (project && project->cnr)
        m_caseBar->setCaseNumber(*project->cnr);
    if (!project) {
        m_stack->setCurrentWidget(m_noProject);
        return;
    }
    m_title->setFullText(project->title);
    if (project->documents.isEmpty()) {
        m_noDocuments->setTexts(QStringLiteral("No documents yet"),
                                DocumentTexts::noDocumentsDescription(project->title));
        m_stack->setCurrentWidget(m_noDocuments);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

void DocumentsColumn::refreshPill() {
    // The pill shows only while the model reports progress.
    const std::optional<ReaderModel::OfflineProgress> progress = m_model->offlineProgress();
    m_pill->setVisible(progress.has_value());
    if (progress) {
        m_pill->setProgress(progress->completed, progress->total);
        placePill();
        m_pill->raise();
        // Started only when idle, so each progress update does not restart the interval.
        if (!m_spinnerTimer.isActive())
            m_spinnerTimer.start();
    } else {
        m_spinnerTimer.stop();
    }
}

void DocumentsColumn::placePill() {
    // Centred horizontally, 14 pixels above the bottom, and at most 16 pixels narrower than the
    // column. At 300 wide with a hint of 320 x 28, the pill is 284 x 28 at x 8.
    const QSize size = m_pill->sizeHint().boundedTo(QSize(width() - 16, height()));
    m_pill->setGeometry((width() - size.width()) / 2, height() - kPillBottom - size.height(), size.width(),
                        size.height());
}

void DocumentsColumn::showSelection() {
    const std::optional<QUuid> selected = m_state ? m_state->selectedDocument() : std::nullopt;
    const int row = selected ? m_model->rowOfDocument(*selected) : -1;
    // takeSelection ignores the selection changes made here, so they are not written back to the
    // state.
    m_updatingSelection = true;
    // A negative row, or no selected document, clears the list's selection.
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    } else {
        m_list->selectionModel()->clearSelection();
    }
    m_updatingSelection = false;
}

void DocumentsColumn::keepCurrentRow() {
    // rowLike finds the row matching the one kept before the reset; the kept row is dropped in
    // every case.
    const int row = m_currentBeforeReset ? m_model->rowLike(*m_currentBeforeReset) : -1;
    m_currentBeforeReset.reset();
    if (row >= 0)
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

void DocumentsColumn::takeSelection() {
    // Skipped while showSelection is changing the list, and when there is no state to write to.
    if (m_updatingSelection || !m_state)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // The keyboard's current row on the Orders header or a bookmark clears the list's selection;
    // the open document stays open.
    const QModelIndex current = m_list->currentIndex();
    if (selected.isEmpty() && current.isValid() && !m_model->rows().value(current.row()).isDocument())
        return;
    // The first selected row's tag becomes the state's selection; an empty selection sets none.
    const std::optional<QUuid> tag =
        selected.isEmpty() ? std::nullopt : m_model->rows().value(selected.first().row()).selectionTag();
    m_state->setSelectedDocument(tag);
}

bool DocumentsColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // The list makes its first row current (unselected) when it takes the focus, so Down would
        // step over it: with nothing chosen, Down and Up choose the row the focus ring is on.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && key->modifiers() == Qt::NoModifier &&
            current.isValid() && m_list->selectionModel()->selectedIndexes().isEmpty() &&
            m_model->rows().value(current.row()).isDocument()) {
            // The row is selected and the key is consumed, so the list does not move past it.
            m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // Events of other kinds or for other objects take their default path.
    if (watched != m_list->viewport() || (!press && event->type() != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A right click only opens the row's menu: it must not select the row, or "Open Beside Current"
    // would always name the document that the click has just opened.
    if (mouse->button() == Qt::RightButton)
        return true;
    const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
    // An empty spot or any other button leaves the event to the list.
    if (!index.isValid() || mouse->button() != Qt::LeftButton)
        return false;
    const DocumentsRow& row = m_model->rows()[index.row()];
    if (!row.isDocument()) {
        // The Orders header folds and a bookmark opens its page; neither is ever the selection, and
        // the list's own press would clear the selection and close the open document.
        if (event->type() == QEvent::MouseButtonRelease) {
            // Acts on release, and only when the press was on the same row: a press on row 3
            // released on row 5 does nothing.
            const bool click = m_pressedRow == index.row();
            m_pressedRow = -1;
            if (click)
                m_model->activate(index.row());
        } else {
            m_pressedRow = index.row();
        }
        return true;
    }
    // A press on a document outside the disclosure goes to the list and selects the row.
    if (!DocumentRowDelegate::disclosureRect(row, m_list->visualRect(index))
             .contains(mouse->position().toPoint()))
        return false;
    // The disclosure is a button of its own: it folds the bookmarks and never selects the row.
    if (event->type() == QEvent::MouseButtonPress)
        m_model->toggleExpanded(row.document.id);
    // The release and double click on the disclosure are consumed, so the list never sees them.
    return true;
}

QMenu* DocumentsColumn::makeAddMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    fillAddMenu(*menu);
    return menu;
}

void DocumentsColumn::fillAddMenu(QMenu& target) {
    QMenu* menu = &target;
    // Cleared first, because the same menu is filled again each time it opens.
    menu->clear();
    const std::optional<LibraryProject>& project = m_model->currentProject();
    if (!project)
        return;
    // Each action first checks that the model still exists.
    QPointer<DocumentsColumnModel> model = m_model;
    // Wraps a model member function in a slot that runs it only while the model exists.
    auto run = [model](void (DocumentsColumnModel::*action)()) {
        return [model, action] {
            if (model)
                (model->*action)();
        };
    };
    using Add = DocumentMenus::AddEntry;
    // The entries depend on whether the project has a cnr and whether offline work is pending.
    for (Add entry : DocumentMenus::addEntries(project->cnr.has_value(), m_model->hasOfflinePending())) {
        switch (entry) {
        case Add::ImportPDF:
            connect(menu->addAction(SystemIcons::icon(QStringLiteral("doc.badge.plus")),
                                    QStringLiteral("Import PDF")),
                    &QAction::triggered, menu, run(&DocumentsColumnModel::importPDF));
            break;
        case Add::LinkedSection:
            // A disabled entry rather than a section, whose title the menu would not make room for.
            menu->addSeparator();
            // Dereferences project->cnr, so this entry must come only for a project that has one.
            menu->addAction(DocumentTexts::menuText(DocumentTexts::linkedSection(*project->cnr)))
                ->setEnabled(false);
            connect(menu->addAction(SystemIcons::icon(QStringLiteral("folder.badge.gearshape")),
                                    QStringLiteral("Change case\u2026")),
                    &QAction::triggered, menu, run(&DocumentsColumnModel::chooseCase));
            connect(menu->addAction(SystemIcons::icon(QStringLiteral("folder.badge.minus")),
                                    QStringLiteral("Unlink case")),
                    &QAction::triggered, menu, run(&DocumentsColumnModel::unlinkCase));
            break;
        case Add::LinkCase:
            connect(menu->addAction(SystemIcons::icon(QStringLiteral("folder.badge.plus")),
                                    QStringLiteral("Link a case\u2026")),
                    &QAction::triggered, menu, run(&DocumentsColumnModel::chooseCase));
            break;
        case Add::Divider:
            menu->addSeparator();
            break;
        case Add::SaveCaseOffline:
            connect(menu->addAction(SystemIcons::icon(QStringLiteral("arrow.down.circle")),
                                    QStringLiteral("Save case offline")),
                    &QAction::triggered, menu, run(&DocumentsColumnModel::saveCaseOffline));
            break;
        case Add::SavedOffline:
            menu->addAction(SystemIcons::icon(QStringLiteral("checkmark.icloud")),
                            QStringLiteral("Saved offline"))
                ->setEnabled(false);
            break;
        }
    }
}

QMenu* DocumentsColumn::makeRowMenu(int rowIndex, QWidget* parent) {
    // Out-of-range rows, a missing state, the Orders header and order rows get no menu, shown as
    // nullptr. The parent owns any menu returned.
    if (rowIndex < 0 || rowIndex >= m_model->rows().size() || !m_state)
        return nullptr;
    // The row and its document are copied, so the actions keep valid values after the model
    // resets.
    const DocumentsRow row = m_model->rows()[rowIndex];
    QPointer<DocumentsColumnModel> model = m_model;
    if (row.kind == DocumentsRow::Kind::Bookmark) {
        auto* menu = new QMenu(parent);
        const QUuid id = row.bookmark->id;
        connect(
            menu->addAction(SystemIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete Bookmark")),
            &QAction::triggered, menu, [model, id] {
                if (model)
                    model->deleteBookmark(id);
            });
        return menu;
    }
    if (row.kind != DocumentsRow::Kind::Document)
        return nullptr;
    auto* menu = new QMenu(parent);
    const LibraryDocument document = row.document;
    using Entry = DocumentMenus::DocumentEntry;
    // The entries depend on the document and on which document is currently selected.
    for (Entry entry : DocumentMenus::documentEntries(document, m_state->selectedDocument())) {
        QAction* action = nullptr;
        switch (entry) {
        case Entry::TryUploadAgain:
            action = menu->addAction(SystemIcons::icon(QStringLiteral("arrow.clockwise.icloud")),
                                     QStringLiteral("Try Upload Again"));
            connect(action, &QAction::triggered, menu, [model, document] {
                if (model)
                    model->retryUpload(document.id);
            });
            break;
        case Entry::OpenSecondView:
        case Entry::OpenBesideCurrent:
            action = menu->addAction(SystemIcons::icon(QStringLiteral("rectangle.split.2x1")),
                                     entry == Entry::OpenSecondView ? QStringLiteral("Open Second View")
                                                                    : QStringLiteral("Open Beside Current"));
            // Both wordings run openBeside; only the text differs.
            connect(action, &QAction::triggered, menu, [model, document] {
                if (model)
                    model->openBeside(document.id);
            });
            break;
        case Entry::DeleteFile:
            action = menu->addAction(SystemIcons::icon(QStringLiteral("trash")),
                                     QStringLiteral("Delete File\u2026"));
            connect(action, &QAction::triggered, menu, [model, document] {
                if (model)
                    model->askToDelete(document);
            });
            break;
        case Entry::Divider:
            menu->addSeparator();
            break;
        }
    }
    return menu;
}

void DocumentsColumn::presentDeletion() {
    const std::optional<LibraryDocument> candidate =
        m_state ? m_state->alerts()->deleteDocCandidate() : std::nullopt;
    // Any earlier deletion alert is withdrawn first, so at most one is shown. An empty candidate
    // only withdraws it.
    if (m_deletionAlert)
        m_deletionAlert->withdraw();
    m_deletionAlert = nullptr;
    if (!candidate)
        return;
    QPointer<DocumentsColumnModel> model = m_model;
    // Delete and Cancel report back to the model, through a QPointer so a destroyed model is
    // skipped.
    m_deletionAlert = new AlertDialog(DocumentTexts::deletionTitle(candidate->title),
                                      DocumentTexts::deletionMessage(candidate),
                                      {{QStringLiteral("Delete"), AlertDialog::Role::Destructive,
                                        [model] {
                                            if (model)
                                                model->confirmDeletion();
                                        }},
                                       {QStringLiteral("Cancel"), AlertDialog::Role::Cancel,
                                        [model] {
                                            if (model)
                                                model->cancelDeletion();
                                        }}},
                                      window());
    m_deletionAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_deletionAlert->open();
}

// Shared by the deletion and case-link failures: it withdraws the alert already shown, and shows a
// new one only when there is a message. OK clears the message through the given ShellAlerts
// setter.
void DocumentsColumn::presentFailure(QPointer<AlertDialog>& alert, const QString& title,
                                     const std::optional<QString>& message,
                                     void (ShellAlerts::*clear)(const std::optional<QString>&)) {
    if (alert)
        alert->withdraw();
    alert = nullptr;
    if (!message)
        return;
    // Without a state the pointer is null, and OK only closes the alert.
    QPointer<ShellAlerts> alerts = m_state ? m_state->alerts() : nullptr;
    alert = new AlertDialog(title, *message,
                            {{QStringLiteral("OK"), AlertDialog::Role::Cancel,
                              [alerts, clear] {
                                  if (alerts)
                                      (alerts.data()->*clear)(std::nullopt);
                              }}},
                            window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}
