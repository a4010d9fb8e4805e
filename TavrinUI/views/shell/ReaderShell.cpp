#include "ReaderShell.h"

#include "CasePickerSheet.h"
#include "ProjectsSidebar.h"
#include "SaveFailureBanner.h"
#include "VerificationBanner.h"
#include "WorkspaceDamageBanner.h"
#include "account/DeleteAccountView.h"
#include "account/LocalAccountData.h"
#include "appearance/WindowAppearance.h"
#include "brief/BriefPanel.h"
#include "brief/BriefPanelController.h"
#include "core/Settings.h"
#include "icons/IconWarmUp.h"
#include "keyboard/FocusReturn.h"
#include "keyboard/Keyboard.h"
#include "library/ReaderModel.h"
#include "shell/DesktopCommands.h"
#include "shell/ReaderShellState.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr int kSidebarWidth = 280;
constexpr int kDocumentsWidth = 300;
// The sidebar's and the documents column's widths as the user left them.
constexpr auto kColumnWidthsKey = "libraryColumnWidths";
// Below this the reading pane takes room from the side columns, down to their minimums.
constexpr int kComfortableReadingWidth = 480;

// The library's three columns, which fit themselves to their width after every resize.
class LibraryColumns : public QSplitter {
public:
    LibraryColumns(std::function<void()> fit, QWidget* parent)
        : QSplitter(Qt::Horizontal, parent), m_fit(std::move(fit)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        m_fit();
    }
    // A window shown at its final size resizes the columns before they show.
    void showEvent(QShowEvent* event) override {
        QSplitter::showEvent(event);
        m_fit();
    }

private:
    std::function<void()> m_fit;
};

// The middle column until the documents column is plugged in: "Select a project", or the selected
// project's title and how many documents it holds.
class DocumentsPlaceholder : public ContentUnavailableView {
public:
    DocumentsPlaceholder(ReaderShellState* state, QWidget* parent)
        : ContentUnavailableView(QStringLiteral("folder"), QStringLiteral("Select a project"), QString(),
                                 parent),
          m_state(state) {
        if (!state)
            return;
        connect(state, &ReaderShellState::selectedProjectChanged, this, [this] { refresh(); });
        if (ReaderModel* model = state->model())
            connect(model, &ReaderModel::projectsChanged, this, [this] { refresh(); });
        refresh();
    }

private:
    void refresh() {
        ReaderModel* model = m_state ? m_state->model() : nullptr;
        const std::optional<LibraryProject> project =
            model ? model->project(m_state->selectedProject()) : std::nullopt;
        if (!project) {
            setTexts(QStringLiteral("Select a project"));
            return;
        }
        const qsizetype count = project->documents.size();
        setTexts(project->title,
                 count == 1 ? QStringLiteral("1 document") : QStringLiteral("%1 documents").arg(count));
    }

    QPointer<ReaderShellState> m_state;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
    }
};

// What a mode shows until its screen is plugged in: a notice with the way back.
QWidget* modeNotice(const QString& text, std::function<void()> back) {
    auto* notice = new QWidget;
    auto* layout = new QVBoxLayout(notice);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new ContentUnavailableView(QStringLiteral("books.vertical"), text, QString(), notice));
    auto* button = new FlatButton(
        QStringLiteral("Back to Library"),
        FlatButton::prominent(notice->palette().color(QPalette::Highlight), notice->font(), 32), notice);
    button->setFixedWidth(180);
    QObject::connect(button, &FlatButton::clicked, notice, std::move(back));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return notice;
}

} // namespace

ReaderShell::ReaderShell(ReaderShellState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new VerificationBanner(state, this);
    m_saveFailure = new SaveFailureBanner(state ? state->model() : nullptr, this);
    m_workspaceDamage = new WorkspaceDamageBanner(state ? state->model() : nullptr, this);
    m_modes = new QStackedWidget(this);
    layout->addWidget(m_banner);
    layout->addWidget(m_saveFailure);
    layout->addWidget(m_workspaceDamage);
    layout->addWidget(m_modes, 1);

    m_library = new QWidget(m_modes);
    auto* libraryLayout = new QVBoxLayout(m_library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    m_columns = new LibraryColumns([this] { fitColumns(); }, m_library);
    m_columns->setChildrenCollapsible(false);
    m_columns->setHandleWidth(1);
    m_sidebar = new ProjectsSidebar(state, m_columns);
    m_documents = new DocumentsPlaceholder(state, m_columns);
    m_documents->setMinimumWidth(240);
    m_readingPane = new ReadingPanePlace(state, m_columns);
    m_readingPane->setMinimumWidth(320);
    m_columns->addWidget(m_sidebar);
    m_columns->addWidget(m_documents);
    m_columns->addWidget(m_readingPane);
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 0);
    m_columns->setStretchFactor(2, 1);
    m_columns->setSizes({kSidebarWidth, kDocumentsWidth, 1000});
    restoreColumnWidths();
    connect(m_columns, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_columns->sizes();
        if (sizes.size() >= 2 && sizes.at(0) > 0 && sizes.at(1) > 0)
            m_chosenWidths = {sizes.at(0), sizes.at(1)};
        storeColumnWidths();
    });
    libraryLayout->addWidget(m_columns);
    m_modes->addWidget(m_library);

    if (m_state) {
        connect(m_state, &ReaderShellState::researchModeChanged, this, &ReaderShell::showMode);
        connect(m_state, &ReaderShellState::actsModeChanged, this, &ReaderShell::showMode);
        connect(m_state, &ReaderShellState::columnVisibilityChanged, this,
                &ReaderShell::applyColumnVisibility);
        connect(m_state->alerts(), &ShellAlerts::showDeleteAccountChanged, this,
                &ReaderShell::presentDeleteAccount);
        connect(m_state->casePicker(), &CasePickerState::showCasePickerChanged, this,
                &ReaderShell::presentCasePicker);
        connect(m_state->casePicker(), &CasePickerState::availableCasesChanged, this,
                &ReaderShell::presentCasePicker);
        connect(m_state->casePicker(), &CasePickerState::casesLoadingChanged, this,
                &ReaderShell::presentCasePicker);
    }
    buildBriefPanel();
    showMode();
    applyColumnVisibility();
    restyle();
    Keyboard::addDoneButton(this);
    buildModeActions();
    // A closed sheet, panel or dialog hands the keyboard back, so that the window's shortcuts act at once.
    new FocusReturn(this, [this] { return restingFocus(); });
    FocusReturn::watchPanel(m_briefPanel);
}

QWidget* ReaderShell::restingFocus() const {
    if (m_mode != Mode::Library)
        return m_modeScreen;
    if (QWidget* pane = m_readingPane->pane())
        return pane; // its page
    return m_documents;
}

void ReaderShell::restoreColumnWidths() {
    const std::shared_ptr<Settings> settings = m_state ? m_state->sharedSettings() : nullptr;
    if (!settings)
        return;
    const QVariantList stored = settings->value(QLatin1String(kColumnWidthsKey)).toList();
    if (stored.size() != 2)
        return;
    const int sidebar = std::clamp(stored.at(0).toInt(), m_sidebar->minimumSizeHint().width(), 600);
    const int documents = std::clamp(stored.at(1).toInt(), m_documents->minimumWidth(), 700);
    m_columns->setSizes({sidebar, documents, 1000});
    m_chosenWidths = {sidebar, documents};
}

void ReaderShell::fitColumns() {
    // In a narrow window (down to the window's minimum size) a document stays readable: the sidebar
    // and then the documents column give up room, down to their minimums. The widths the user chose
    // come back when the window is wide again.
    if (!m_sidebar || !m_documents || !m_readingPane)
        return;
    const QList<int> sizes = m_columns->sizes();
    if (sizes.size() != 3 || m_sidebar->isHidden() || m_documents->isHidden())
        return;
    const int total = sizes.at(0) + sizes.at(1) + sizes.at(2);
    int sidebar = m_chosenWidths.first;
    int documents = m_chosenWidths.second;
    int missing = kComfortableReadingWidth - (total - sidebar - documents);
    if (missing > 0) {
        const int fromSidebar = std::clamp(sidebar - m_sidebar->minimumWidth(), 0, missing);
        sidebar -= fromSidebar;
        missing -= fromSidebar;
        documents -= std::clamp(documents - m_documents->minimumWidth(), 0, missing);
    }
    const int reading = total - sidebar - documents;
    if (reading < m_readingPane->minimumWidth() || QList<int>{sidebar, documents, reading} == sizes)
        return;
    m_columns->setSizes({sidebar, documents, reading});
}

void ReaderShell::storeColumnWidths() {
    const std::shared_ptr<Settings> settings = m_state ? m_state->sharedSettings() : nullptr;
    const QList<int> sizes = m_columns->sizes();
    // Only while both columns show: a hidden column's width is 0, not a choice.
    if (!settings || sizes.size() < 2 || sizes.at(0) <= 0 || sizes.at(1) <= 0)
        return;
    settings->setValue(QLatin1String(kColumnWidthsKey), QVariantList{sizes.at(0), sizes.at(1)});
}

void ReaderShell::buildModeActions() {
    // Research and Acts open from anywhere in the window, with or without a document; from one
    // mode the other's shortcut goes straight to it.
    const auto make = [this](DesktopCommands::Id id, bool research) {
        auto* action = new QAction(DesktopCommands::spec(id).name, this);
        action->setShortcuts(DesktopCommands::keys(id));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(DesktopCommands::toolTip(id));
        connect(action, &QAction::triggered, this, [this, research] {
            if (!m_state)
                return;
            if (research) {
                m_state->setActsMode(false);
                m_state->setResearchMode(true);
            } else {
                m_state->setResearchMode(false);
                m_state->setActsMode(true);
            }
        });
        addAction(action);
        return action;
    };
    m_researchAction = make(DesktopCommands::Id::Research, true);
    m_actsAction = make(DesktopCommands::Id::Acts, false);

    // Back from either mode, wherever the focus is on its screen.
    auto* back = new QAction(DesktopCommands::spec(DesktopCommands::Id::Library).name, this);
    back->setShortcuts(DesktopCommands::keys(DesktopCommands::Id::Library));
    back->setShortcutContext(Qt::WindowShortcut);
    connect(back, &QAction::triggered, this, [this] {
        if (!m_state)
            return;
        m_state->setResearchMode(false);
        m_state->setActsMode(false);
    });
    addAction(back);
}

void ReaderShell::buildBriefPanel() {
    if (!m_state)
        return;
    QPointer<ReaderModel> model = m_state->model();
    m_briefController = new BriefPanelController(
        [model](const QUuid& projectId) { return model ? model->workspace(projectId) : nullptr; },
        [model](const QUuid& projectId) {
            const std::optional<LibraryProject> project = model ? model->project(projectId) : std::nullopt;
            return project ? project->title : QString();
        },
        this);
    if (model)
        connect(model, &ReaderModel::projectsChanged, m_briefController, &BriefPanelController::updateTitle);
    QPointer<ReaderShellState> state = m_state;
    BriefEditorView::ScrollBinding scrollY{.get = [state] { return state ? state->briefScrollY() : 0.0; },
                                           .set =
                                               [state](double y) {
                                                   if (state)
                                                       state->setBriefScrollY(y);
                                               }};
    // Over the holder of the split view, which takes no child as a pane.
    m_briefPanel =
        new BriefPanel(*m_briefController, m_state->sharedSettings(), std::move(scrollY), m_library);
    const auto follow = [this] {
        if (!m_state)
            return;
        m_briefController->setSelectedProject(m_state->selectedProject());
        m_briefController->setShowBrief(m_state->bindings()->showBrief());
    };
    connect(m_state->bindings(), &ReaderBindings::showBriefChanged, this, follow);
    connect(m_state, &ReaderShellState::selectedProjectChanged, this, follow);
    connect(m_briefController, &BriefPanelController::showBriefChanged, this, [this](bool show) {
        if (m_state)
            m_state->bindings()->setShowBrief(show);
    });
    follow();
}

void ReaderShell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

bool ReaderShell::event(QEvent* event) {
    // Back from another program: what the other devices did meanwhile shows at once. The window
    // passes its activation down to its children as WindowActivate; ActivationChange reaches only the
    // window itself, never the shell inside it.
    if (event->type() == QEvent::WindowActivate && m_state)
        m_state->windowActivated();
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        warmUpPaneIcons();
    }
    return result;
}

void ReaderShell::warmUpPaneIcons() {
    if (!m_painted || m_iconWarmUp || m_paneIcons.isEmpty())
        return;
    m_iconWarmUp = new IconWarmUp(m_paneIcons, devicePixelRatioF(), this);
    m_iconWarmUp->start();
}

void ReaderShell::restyle() {
    m_columns->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                                 .arg(AdaptiveColor::separator(palette()).name(QColor::HexArgb)));
}

ReaderShell::~ReaderShell() {
    if (m_state)
        m_state->stopLibraryTasks();
}

void ReaderShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_state && !event->spontaneous())
        m_state->startLibraryTasks();
}

void ReaderShell::setDocumentsColumn(QWidget* column) {
    if (!column || column == m_documents)
        return;
    QWidget* old = m_documents;
    m_columns->replaceWidget(m_columns->indexOf(old), column);
    m_documents = column;
    old->deleteLater();
    applyColumnVisibility();
}

void ReaderShell::setReadingPaneFactory(ReadingPanePlace::Factory factory,
                                        QList<IconWarmUp::Shape> paneIcons) {
    m_readingPane->setFactory(std::move(factory));
    m_paneIcons = std::move(paneIcons);
    warmUpPaneIcons();
}

void ReaderShell::setResearchScreenFactory(ScreenFactory factory) {
    m_researchFactory = std::move(factory);
}

void ReaderShell::setActsScreenFactory(ScreenFactory factory) {
    m_actsFactory = std::move(factory);
}

QWidget* ReaderShell::makeModeScreen(Mode mode) {
    QPointer<ReaderShellState> state = m_state;
    if (mode == Mode::Research) {
        if (m_researchFactory)
            return m_researchFactory();
        return modeNotice(QStringLiteral("Case-law research"), [state] {
            if (state)
                state->setResearchMode(false);
        });
    }
    if (m_actsFactory)
        return m_actsFactory();
    return modeNotice(QStringLiteral("Statute search"), [state] {
        if (state)
            state->setActsMode(false);
    });
}

void ReaderShell::rebuildModeScreen() {
    if (m_mode == Mode::Library)
        return;
    dropModeScreen();
    m_modeScreen = makeModeScreen(m_mode);
    m_modes->addWidget(m_modeScreen);
    m_modes->setCurrentWidget(m_modeScreen);
    m_modeScreen->setFocus(Qt::OtherFocusReason);
}

void ReaderShell::dropModeScreen() {
    if (!m_modeScreen)
        return;
    m_modes->removeWidget(m_modeScreen);
    m_modeScreen->hide();
    m_modeScreen->deleteLater();
    m_modeScreen = nullptr;
}

void ReaderShell::showMode() {
    const Mode mode = !m_state                  ? Mode::Library
                      : m_state->researchMode() ? Mode::Research
                      : m_state->actsMode()     ? Mode::Acts
                                                : Mode::Library;
    if (mode == m_mode && (mode == Mode::Library || m_modeScreen))
        return;
    m_mode = mode;
    // A screen lives from entering its mode to leaving it; entering again starts afresh.
    dropModeScreen();
    // The brief panel floats over the columns only: a mode hides it without changing showBrief.
    if (m_briefController)
        m_briefController->setCovered(mode != Mode::Library);
    if (mode == Mode::Library) {
        m_modes->setCurrentWidget(m_library);
        // Back from a mode, the keys go to the page again, or to the documents.
        QWidget* pane = m_readingPane->pane();
        (pane ? pane : m_documents)->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_modeScreen = makeModeScreen(mode);
    m_modes->addWidget(m_modeScreen);
    m_modes->setCurrentWidget(m_modeScreen);
    // Each screen says where its keys start (research: the search field) through its focus proxy.
    m_modeScreen->setFocus(Qt::OtherFocusReason);
}

void ReaderShell::applyColumnVisibility() {
    using Visibility = ReaderShellState::ColumnVisibility;
    const Visibility visibility = m_state ? m_state->columnVisibility() : Visibility::All;
    m_sidebar->setVisible(visibility == Visibility::All);
    m_documents->setVisible(visibility != Visibility::DetailOnly);
}

void ReaderShell::presentDeleteAccount() {
    if (!m_state || !m_state->alerts()->showDeleteAccount() || m_deleteAccountSheet)
        return;
    QPointer<ReaderShellState> state = m_state;
    QPointer<ReaderModel> model = m_state->model();
    const std::optional<BackendContext> backend = model ? model->backendContext() : std::nullopt;
    // Once the backend has deleted the account, nothing of it stays on this machine either.
    auto onDeleted = [state, model] {
        if (model)
            LocalAccountData::erase(*model);
        if (state)
            state->accountDeleted();
    };
    m_deleteAccountSheet = new DeleteAccountView(backend, onDeleted, window());
    if (m_state->account().emailVerificationPending)
        m_deleteAccountSheet->controller()->requireVerifiedAddress();
    m_deleteAccountSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_deleteAccountSheet, &QDialog::finished, this, [this, state] {
        m_deleteAccountSheet = nullptr;
        if (state)
            state->alerts()->setShowDeleteAccount(false);
    });
    m_deleteAccountSheet->open();
}

void ReaderShell::presentCasePicker() {
    if (!m_state)
        return;
    if (!m_state->casePicker()->showCasePicker()) {
        if (m_casePicker) {
            m_casePicker->hide();
            m_casePicker->deleteLater();
            m_casePicker = nullptr;
        }
        return;
    }
    if (!m_casePicker) {
        QPointer<ReaderShellState> state = m_state;
        const std::optional<QUuid> project = m_state->selectedProject();
        m_casePicker = new CasePickerSheet(
            [state, project](const RemoteCase& chosen) {
                if (!state)
                    return;
                if (project)
                    state->linkChosenCase(*project, chosen);
                else
                    state->dismissCasePicker();
            },
            window());
        connect(m_casePicker, &QDialog::rejected, this, [state] {
            if (state)
                state->dismissCasePicker();
        });
        m_casePicker->open();
    }
    m_casePicker->setCases(m_state->casePicker()->availableCases(), m_state->casePicker()->casesLoading());
}
