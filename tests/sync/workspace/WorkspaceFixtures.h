#pragma once

#include "AsyncTest.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/SyncTransport.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspacePersistence.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

// Builders and test doubles shared by the workspace tests.
namespace fx {

// A file's bytes, or none when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file's bytes.
inline void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A time as whole seconds (plus milliseconds) after a fixed base, so that tables read as numbers.
inline QDateTime t(qint64 seconds, int ms = 0) {
    static const QDateTime base(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    return base.addMSecs(seconds * 1000 + ms);
}

inline QUuid id(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')));
}
inline const QUuid kProject = QUuid(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-112233445566"));

inline WorkspaceObject object(int n, QDateTime updatedAt, QString text = QStringLiteral("text")) {
    return WorkspaceObject{.id = id(n),
                           .projectId = kProject,
                           .spaceId = kProject,
                           .kind = WorkspaceObjectKind::comment,
                           .coordSpace = CoordSpace::canvas,
                           .canvas = CanvasRect{10, 20, 200, 120},
                           .text = std::move(text),
                           .updatedAt = std::move(updatedAt),
                           .version = 1};
}

inline WorkspaceLink link(int n, QDateTime updatedAt, int src = 1, int dst = 2) {
    return WorkspaceLink{.id = id(n),
                         .projectId = kProject,
                         .spaceId = kProject,
                         .srcObjectId = id(src),
                         .dstObjectId = id(dst),
                         .kind = WorkspaceLinkKind::mindmap,
                         .updatedAt = std::move(updatedAt),
                         .version = 1};
}

// Coroutines parked until the test lets them go, in any order.
class Gate {
public:
    struct Waiter {
        std::coroutine_handle<> handle;
        QString label;
    };

    auto wait(QString label) {
        struct Awaiter {
            Gate& gate;
            QString label;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { gate.m_waiters.push_back({h, std::move(label)}); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, std::move(label)};
    }

    int pending() const { return int(m_waiters.size()); }
    QString label(int i) const { return m_waiters[size_t(i)].label; }
    void release(int i = 0) {
        auto w = m_waiters[size_t(i)];
        m_waiters.erase(m_waiters.begin() + i);
        w.handle.resume();
    }
    void releaseAll() {
        while (!m_waiters.empty())
            release(0);
    }

private:
    std::deque<Waiter> m_waiters;
};

// A transport that records its calls and answers from queues of replies; by default a push
// succeeds and a pull returns an empty page at `since`. With `hold` set, every call first waits at
// the gate.
class ScriptedTransport final : public SyncTransport {
public:
    QList<QList<Change>> pushes;
    QList<qint64> pulls;
    std::deque<Result<PushResult, TransportFailure>> pushReplies;
    std::deque<Result<PullResult, TransportFailure>> pullReplies;
    bool hold = false;
    Gate gate;

    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid, QList<Change> changes) override {
        pushes.append(changes);
        if (hold)
            co_await gate.wait(QStringLiteral("push"));
        if (pushReplies.empty())
            co_return PushResult{};
        auto reply = pushReplies.front();
        pushReplies.pop_front();
        co_return reply;
    }

    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid, qint64 since) override {
        pulls.append(since);
        if (hold)
            co_await gate.wait(QStringLiteral("pull"));
        if (pullReplies.empty())
            co_return PullResult{.changes = {}, .nextCursor = since, .hasMore = false};
        auto reply = pullReplies.front();
        pullReplies.pop_front();
        co_return reply;
    }
};

// A snapshot kept in memory. Saves (and loads) can be held at a gate; it records how many saves
// ran at once, so that overlapping writes show.
class MemoryPersistence final : public WorkspacePersistence {
public:
    std::optional<WorkspaceSnapshot> stored;
    bool holdSaves = false;
    bool holdLoads = false;
    bool failSaves = false;
    bool failLoads = false;
    int saves = 0;
    int loads = 0;
    int running = 0;
    int mostRunning = 0;
    Gate gate;

    QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot snapshot) override {
        ++running;
        mostRunning = std::max(mostRunning, running);
        if (holdSaves)
            co_await gate.wait(QStringLiteral("save"));
        --running;
        ++saves;
        if (failSaves)
            co_return PersistenceFailure{QStringLiteral("disk full")};
        stored = std::move(snapshot);
        co_return Done{};
    }

    QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() override {
        ++loads;
        if (holdLoads)
            co_await gate.wait(QStringLiteral("load"));
        if (failLoads)
            co_return PersistenceFailure{QStringLiteral("damaged")};
        co_return stored;
    }
};

} // namespace fx
