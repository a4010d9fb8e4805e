#pragma once

#include "core/Clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ReaderModel;

// The library work the signed-in window does by itself while it is shown: a sync of the project
// list when it starts and every kListInterval after each one has ended (so that a project made or
// deleted on another computer shows without a restart), and a refresh loop of the selected project: its
// documents, and its workspace when the window has opened it (a pull of the other devices' edits), at once,
// then 25 s after each refresh has ended, for as long as the project stays selected. While the workspace's
// syncs fail (offline, a server error) the next refresh comes sooner: 5 s, then twice as long each time up to
// 25 s, so that edits go out soon after the network comes back.
//
// A loop run belongs to one project. Selecting another project (or none) ends the run: a run that is
// sleeping wakes to find it is no longer current and ends without refreshing; a run whose refresh is
// in flight lets that refresh return and then ends. Selecting the project that is already selected
// changes nothing. The sleeps go through the injected clock.
class LibraryRefreshTasks : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kInterval{25};
    static constexpr std::chrono::seconds kFirstRetry{5};
    static constexpr std::chrono::seconds kListInterval{120};
    // An activation syncs the project list unless a sync of it started less than this ago.
    static constexpr std::chrono::seconds kActivationGap{5};

    // The model operations the tasks call; each resumes on the GUI thread.
    struct Operations {
        std::function<QCoro::Task<>()> syncLibrary;
        std::function<QCoro::Task<>(QUuid)> loadDocuments;
        // A refresh the user's action asked for (after saving into the project): tries a space
        // the backend did not know before. Empty: loadDocuments.
        std::function<QCoro::Task<>(QUuid)> reloadDocuments;
        // Syncs the project's workspace when the window has opened it; false when that sync failed.
        std::function<QCoro::Task<bool>(QUuid)> syncWorkspace;

        // The model's syncLibrary(), loadRemoteDocuments(), reloadRemoteDocuments() and the sync of
        // its workspace controller of the project, when it has made one; nothing once the model is gone.
        static Operations of(ReaderModel* model);
    };

    LibraryRefreshTasks(Operations operations, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~LibraryRefreshTasks() override;

    // The window came on screen: starts the project list's loop and the loop for `selected`.
    // Nothing while already running.
    void start(const std::optional<QUuid>& selected);
    // The selection changed: a different value ends the current run and starts one for it.
    void select(const std::optional<QUuid>& selected);
    // The window left the screen: ends the current run.
    void stop();
    bool isRunning() const { return m_running; }
    // The window became active again (or the network came back): syncs the project list at once
    // (or, while a sync of it runs, once more as soon as that one ends), unless a sync of it started
    // less than kActivationGap ago; refreshes the selected project at once unless a refresh of it is
    // under way or started less than kActivationGap ago; and goes on from there.
    void refreshNow();

    // One refresh of one project's documents that belongs to nobody: it runs to its end even when
    // the window goes away. Two calls make two refreshes.
    void refreshProjectDocuments(const QUuid& projectId);

private:
    void startRun(const std::optional<QUuid>& project);
    bool isCurrent(quint64 run) const { return m_running && m_run == run; }
    static QCoro::Task<> runLoop(QPointer<LibraryRefreshTasks> self, quint64 run, QUuid project,
                                 Operations operations, std::shared_ptr<Clock> clock);
    void startListRun();
    bool isCurrentList(quint64 run) const { return m_running && m_listRun == run; }
    static QCoro::Task<> listLoop(QPointer<LibraryRefreshTasks> self, quint64 run,
                                  std::function<QCoro::Task<>()> syncLibrary, std::shared_ptr<Clock> clock);

    Operations m_operations;
    std::shared_ptr<Clock> m_clock;
    bool m_running = false;
    quint64 m_run = 0;
    std::optional<QUuid> m_project;
    // The current run is refreshing (not sleeping).
    bool m_refreshing = false;
    std::optional<QDateTime> m_refreshStarted;
    // The project list's loop, like the project's.
    quint64 m_listRun = 0;
    bool m_listSyncing = false;
    // Another sync of the list is due as soon as the one under way ends.
    bool m_listAgain = false;
    std::optional<QDateTime> m_listSyncStarted;
};
