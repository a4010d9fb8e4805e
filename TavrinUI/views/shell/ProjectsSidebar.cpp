#include "ProjectsSidebar.h"

#include "AccountRow.h"
#include "AppearanceToggle.h"
#include "SyncNoticeLabel.h"
#include "appearance/WindowAppearance.h"
#include "core/Settings.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "library/ReaderModel.h"
#include "shell/ImportFolder.h"
#include "shell/ReaderShellState.h"
#include "shell/ShellTexts.h"
#include "text/PlainText.h"
#include "widgets/AlertDialog.h"
#include "widgets/ElidingLabel.h"
#include "widgets/ToneLabel.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 32;

// One project: the folder pictogram and the title, and the sync-off mark when syncing is off.
class ProjectRow : public QWidget {
public:
    ProjectRow(const LibraryProject& project, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(8);
        auto* folder = new QLabel(this);
        folder->setPixmap(SystemIcons::tinted(QStringLiteral("folder"), 16,
                                              palette().color(QPalette::Highlight), devicePixelRatioF()));
        auto* title = new ElidingLabel(project.title, ToneLabel::Tone::Primary, this);
        title->setFont(textStyleFont(TextStyle::Body));
        title->setObjectName(QStringLiteral("projectTitle"));
        layout->addWidget(folder);
        layout->addWidget(title, 1);
        if (!project.syncEnabled) {
            layout->addSpacing(8);
            auto* mark = new QLabel(this);
            mark->setObjectName(QStringLiteral("syncOffMark"));
            mark->setPixmap(SystemIcons::tinted(QStringLiteral("icloud.slash"), 12,
                                                AdaptiveColor::secondaryLabel(palette()),
                                                devicePixelRatioF()));
            mark->setAccessibleName(QStringLiteral("Sync off \u2014 this device only"));
            mark->setToolTip(PlainText::toolTip(mark->accessibleName()));
            layout->addWidget(mark);
        }
    }
};

QToolButton* toolbarButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

ProjectsSidebar::ProjectsSidebar(ReaderShellState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(state ? state->model() : nullptr) {
    setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 10, 6);
    bar->setSpacing(2);
    auto* title = new ToneLabel(QStringLiteral("Library"), ToneLabel::Tone::Primary, this);
    title->setFont(designFont(22, QFont::Bold));
    m_appearance = new AppearanceToggle(state, this);
    m_newProject = toolbarButton(this);
    m_newProject->setAccessibleName(QStringLiteral("New project"));
    bar->addWidget(title, 1);
    bar->addWidget(m_appearance);
    bar->addWidget(m_newProject);
    layout->addLayout(bar);

    auto* header = new ToneLabel(QStringLiteral("Projects"), ToneLabel::Tone::Secondary, this);
    header->setFont(designFont(textStyleDesignPoints(TextStyle::Footnote), QFont::DemiBold));
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(18, 8, 16, 4);
    headerRow->addWidget(header);
    layout->addLayout(headerRow);

    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(18, 6, 16, 6);
    emptyLayout->setSpacing(6);
    auto* emptyTitle = new ToneLabel(QStringLiteral("No projects yet"), ToneLabel::Tone::Primary, m_empty);
    emptyTitle->setFont(designFont(textStyleDesignPoints(TextStyle::Callout), QFont::DemiBold));
    auto* emptyHint =
        new ToneLabel(QStringLiteral("Click + to create one, or link a case from your Dorvale account."),
                      ToneLabel::Tone::Secondary, m_empty);
    emptyHint->setFont(textStyleFont(TextStyle::Caption));
    emptyHint->setWordWrap(true);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyHint);
    layout->addWidget(m_empty);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(1);
    layout->addWidget(m_list, 1);

    m_syncNotice = new SyncNoticeLabel(state, this);
    layout->addWidget(m_syncNotice);
    m_accountRow = new AccountRow(state, this);
    layout->addWidget(m_accountRow);

    connect(m_newProject, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->beginNewProject();
    });
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_updatingSelection || !m_state || !item)
            return;
        m_state->setSelectedProject(item->data(Qt::UserRole).toUuid());
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item || !m_model)
            return;
        const std::optional<LibraryProject> project = m_model->project(item->data(Qt::UserRole).toUuid());
        if (!project)
            return;
        QMenu* menu = makeProjectMenu(*project, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    if (m_model)
        connect(m_model, &ReaderModel::projectsChanged, this, &ProjectsSidebar::rebuildRows);
    if (m_state) {
        connect(m_state, &ReaderShellState::selectedProjectChanged, this, &ProjectsSidebar::showSelection);
        connect(m_state, &ReaderShellState::accountChanged, this, &ProjectsSidebar::refreshFooter);
        connect(m_state->alerts(), &ShellAlerts::showNewProjectChanged, this,
                &ProjectsSidebar::presentNewProjectAlert);
        connect(m_state->alerts(), &ShellAlerts::deleteCandidateChanged, this,
                &ProjectsSidebar::presentDeleteAlert);
        connect(m_state->alerts(), &ShellAlerts::showImporterChanged, this,
                &ProjectsSidebar::presentImporter);
    }
    restyle();
    refreshFooter();
}

void ProjectsSidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void ProjectsSidebar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
}

// Pictograms are drawn in the look's colours, so they are made again when the look changes.
void ProjectsSidebar::restyle() {
    m_restyling = true;
    m_newProject->setIcon(SystemIcons::tinted(QStringLiteral("plus"), 18,
                                              palette().color(QPalette::Highlight), devicePixelRatioF()));
    QColor selection = palette().color(QPalette::Highlight);
    selection.setAlphaF(0.22);
    // The row the keys act on, while the list has the keyboard's focus, has a ring in the accent.
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; outline: 0; }"
                       "QListWidget::item { border-radius: 6px; margin: 0 8px; }"
                       "QListWidget::item:selected { background: %1; }"
                       "QListWidget::item:focus { border: 2px solid %2; }")
            .arg(selection.name(QColor::HexArgb), AdaptiveColor::accentText(palette()).name()));
    rebuildRows();
    m_restyling = false;
}

int ProjectsSidebar::rowOf(const QUuid& projectId) const {
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toUuid() == projectId)
            return row;
    }
    return -1;
}

QMenu* ProjectsSidebar::makeProjectMenu(const LibraryProject& project, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<ReaderShellState> state = m_state;
    QAction* sync =
        project.syncEnabled
            ? menu->addAction(SystemIcons::icon(QStringLiteral("icloud.slash")),
                              QStringLiteral("Stop Syncing"))
            : menu->addAction(SystemIcons::icon(QStringLiteral("arrow.triangle.2.circlepath.icloud")),
                              QStringLiteral("Sync This Project"));
    connect(sync, &QAction::triggered, menu, [state, project] {
        if (state)
            state->toggleSync(project);
    });
    menu->addSeparator();
    QAction* remove =
        menu->addAction(SystemIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete Project…"));
    connect(remove, &QAction::triggered, menu, [state, project] {
        if (state)
            state->askToDeleteProject(project);
    });
    return menu;
}

void ProjectsSidebar::rebuildRows() {
    const QList<LibraryProject> projects = m_model ? m_model->projects() : QList<LibraryProject>{};
    m_updatingSelection = true;
    m_list->clear();
    for (const LibraryProject& project : projects) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, project.id);
        item->setData(Qt::AccessibleTextRole, project.title);
        item->setSizeHint(QSize(0, kRowHeight));
        m_list->setItemWidget(item, new ProjectRow(project, m_list));
    }
    m_updatingSelection = false;
    m_empty->setVisible(projects.isEmpty());
    showSelection();
}

void ProjectsSidebar::showSelection() {
    m_updatingSelection = true;
    const std::optional<QUuid> selected = m_state ? m_state->selectedProject() : std::nullopt;
    const int row = selected ? rowOf(*selected) : -1;
    if (row >= 0) {
        m_list->setCurrentRow(row);
    } else {
        m_list->setCurrentItem(nullptr);
        m_list->clearSelection();
    }
    m_updatingSelection = false;
}

void ProjectsSidebar::refreshFooter() {
    m_accountRow->setVisible(m_state && bool(m_state->account().onSignOut));
}

void ProjectsSidebar::presentNewProjectAlert() {
    if (!m_state || !m_state->alerts()->showNewProject()) {
        if (m_newProjectAlert)
            m_newProjectAlert->withdraw();
        m_newProjectAlert = nullptr;
        return;
    }
    if (m_newProjectAlert)
        return;
    QPointer<ReaderShellState> state = m_state;
    m_newProjectAlert = new AlertDialog(
        QStringLiteral("New Project"),
        QStringLiteral("Create a new project with its own workspace. You can add PDFs to it next."),
        {{QStringLiteral("Cancel"), AlertDialog::Role::Cancel,
          [state] {
              if (state)
                  state->cancelNewProject();
          }},
         {QStringLiteral("Create"), AlertDialog::Role::Default,
          [state] {
              if (state)
                  state->createProject();
          }}},
        window());
    QLineEdit* field = m_newProjectAlert->addTextField(QStringLiteral("Project name"));
    field->setText(m_state->alerts()->newProjectName());
    connect(field, &QLineEdit::textChanged, m_state->alerts(), &ShellAlerts::setNewProjectName);
    m_newProjectAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_newProjectAlert->open();
}

void ProjectsSidebar::presentDeleteAlert() {
    if (!m_state || !m_state->alerts()->deleteCandidate()) {
        if (m_deleteAlert)
            m_deleteAlert->withdraw();
        m_deleteAlert = nullptr;
        return;
    }
    if (m_deleteAlert)
        m_deleteAlert->withdraw();
    QPointer<ReaderShellState> state = m_state;
    m_deleteAlert = new AlertDialog(
        ShellTexts::deleteProjectTitle(m_state->alerts()->deleteCandidate()->title),
        QStringLiteral("Removes the project and its annotations from all your devices. Offline files on this "
                       "device are kept."),
        {{QStringLiteral("Delete"), AlertDialog::Role::Destructive,
          [state] {
              if (state)
                  state->confirmDeleteProject();
          }},
         {QStringLiteral("Cancel"), AlertDialog::Role::Cancel,
          [state] {
              if (state)
                  state->cancelDeleteProject();
          }}},
        window());
    m_deleteAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteAlert->open();
}

void ProjectsSidebar::presentImporter() {
    if (!m_state || !m_state->alerts()->showImporter() || m_importer)
        return;
    const std::shared_ptr<Settings> settings = m_state->sharedSettings();
    m_importer = new QFileDialog(window(), QStringLiteral("Import"), ImportFolder::start(settings.get()));
    m_importer->setFileMode(QFileDialog::ExistingFile);
    m_importer->setNameFilters(ShellTexts::importNameFilters());
    m_importer->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ReaderShellState> state = m_state;
    connect(m_importer, &QFileDialog::fileSelected, this, [state, settings](const QString& path) {
        ImportFolder::remember(settings.get(), path);
        if (state)
            state->importFile(QUrl::fromLocalFile(path));
    });
    connect(m_importer, &QFileDialog::finished, this, [this, state] {
        m_importer = nullptr;
        if (state)
            state->alerts()->setShowImporter(false);
    });
    m_importer->open();
}
