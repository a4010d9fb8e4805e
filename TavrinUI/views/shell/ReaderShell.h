#pragma once

#include "CasePickerSheet.h"
#include "ReadingPanePlace.h"
#include "account/DeleteAccountView.h"
#include "icons/IconWarmUp.h"
#include "shell/ReaderShellState.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class BriefPanel;
class QAction;
class BriefPanelController;
class ProjectsSidebar;
class QSplitter;
class QStackedWidget;
class SaveFailureBanner;
class WorkspaceDamageBanner;
class VerificationBanner;

// The signed-in window: the email-verification and save-failure banners over the content, and as content
// either the three columns (projects sidebar, documents column, reading pane) with the floating brief panel
// over them (shown while showBrief is on and a project is selected; its "Done" turns showBrief off), or,
// while a mode is on, the full-window research or statute screen (research wins when both are on). It starts
// the shell's library tasks when it is first shown and stops them when it goes, so switching modes never
// restarts them. It presents the delete-account sheet and the case picker while the state asks for them.
//
// Escape ends text editing anywhere in the window (Keyboard::addDoneButton). When a sheet, dialog or
// panel of the window closes, the focus goes back where it was before it opened, or to
// restingFocus(), and the window is active again (FocusReturn).
//
// Places that other screens fill:
// - setDocumentsColumn(): the middle column (a "Select a project" placeholder until then);
// - setReadingPaneFactory(): makes the reading pane of one document (ReadingPanePlace); the icons its
//   panes draw as they open are prepared at idle once the library has painted, so that the first
//   pane reads no icon file while the user waits for the document;
// - setResearchScreenFactory() / setActsScreenFactory(): make the full-window screen each time its
//   mode is switched on; the screen is dropped when the mode goes off (a notice with "Back to
//   Library" until then).
class ReaderShell : public QWidget {
    Q_OBJECT

public:
    using ScreenFactory = std::function<QWidget*()>;
    enum class Mode { Library, Research, Acts };

    explicit ReaderShell(ReaderShellState* state, QWidget* parent = nullptr);
    ~ReaderShell() override;

    void setDocumentsColumn(QWidget* column);
    void setReadingPaneFactory(ReadingPanePlace::Factory factory, QList<IconWarmUp::Shape> paneIcons = {});
    void setResearchScreenFactory(ScreenFactory factory);
    void setActsScreenFactory(ScreenFactory factory);
    // Drops the screen of the mode that is on and builds it again (its feature view starts afresh).
    void rebuildModeScreen();

    ReaderShellState* state() const { return m_state; }
    Mode mode() const { return m_mode; }
    VerificationBanner* banner() const { return m_banner; }
    SaveFailureBanner* saveFailureBanner() const { return m_saveFailure; }
    WorkspaceDamageBanner* workspaceDamageBanner() const { return m_workspaceDamage; }
    ProjectsSidebar* sidebar() const { return m_sidebar; }
    QSplitter* columns() const { return m_columns; }
    QWidget* documentsColumn() const { return m_documents; }
    ReadingPanePlace* readingPane() const { return m_readingPane; }
    // The screen of the mode that is on, if any.
    QWidget* modeScreen() const { return m_modeScreen; }
    BriefPanel* briefPanel() const { return m_briefPanel; }
    BriefPanelController* briefController() const { return m_briefController; }
    DeleteAccountView* deleteAccountSheet() const { return m_deleteAccountSheet; }
    CasePickerSheet* casePicker() const { return m_casePicker; }
    // The window's research and Acts commands (their shortcuts work in every mode).
    QAction* researchAction() const { return m_researchAction; }
    QAction* actsAction() const { return m_actsAction; }
    // Where the keyboard goes when a closed sheet's or panel's own way back is gone: the mode's
    // screen, else the open document's page, else the documents column.
    QWidget* restingFocus() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    void warmUpPaneIcons();
    void showMode();
    void dropModeScreen();
    void applyColumnVisibility();
    void buildBriefPanel();
    void buildModeActions();
    void restoreColumnWidths();
    void storeColumnWidths();
    void fitColumns();
    void presentDeleteAccount();
    void presentCasePicker();
    QWidget* makeModeScreen(Mode mode);

    QPointer<ReaderShellState> m_state;
    QList<IconWarmUp::Shape> m_paneIcons;
    bool m_painted = false;
    IconWarmUp* m_iconWarmUp = nullptr;
    Mode m_mode = Mode::Library;
    VerificationBanner* m_banner;
    SaveFailureBanner* m_saveFailure;
    WorkspaceDamageBanner* m_workspaceDamage;
    QStackedWidget* m_modes;
    QWidget* m_library;
    QSplitter* m_columns;
    // The side columns' widths as the user chose them (or the defaults).
    QPair<int, int> m_chosenWidths{280, 300};
    ProjectsSidebar* m_sidebar = nullptr;
    QWidget* m_documents = nullptr;
    ReadingPanePlace* m_readingPane = nullptr;
    ScreenFactory m_researchFactory;
    ScreenFactory m_actsFactory;
    QPointer<QWidget> m_modeScreen;
    BriefPanelController* m_briefController = nullptr;
    BriefPanel* m_briefPanel = nullptr;
    QPointer<DeleteAccountView> m_deleteAccountSheet;
    QPointer<CasePickerSheet> m_casePicker;
    QAction* m_researchAction = nullptr;
    QAction* m_actsAction = nullptr;
};
