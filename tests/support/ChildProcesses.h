#pragma once

// What the tests of helper processes read of processes from /proc: this process's children and their
// state, and the processes that carry a mark in their environment (a helper inherits its starter's).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <map>

namespace childprocesses {

// The fields of /proc/PID/stat from the state on (index 0: state R, S, T when stopped, Z ended but not
// reaped; 16: nice; 38: scheduling policy); nothing once the process is gone.
inline QList<QByteArray> statOf(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.mid(close + 2).trimmed().split(' ')
                                                : QList<QByteArray>();
}

// The children of the threads in a process's task folder ("/proc/self/task", "/proc/PID/task"), or of
// those given.
inline QList<int> childrenIn(const QDir& taskFolder, QStringList tasks = {}) {
    QList<int> pids;
    if (tasks.isEmpty())
        tasks = taskFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile children(taskFolder.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty())
                pids.append(pid.trimmed().toInt());
        }
    }
    return pids;
}

// The children of one of this process's threads, or of all of them (tid 0).
inline QList<int> childrenOf(int tid = 0) {
    return childrenIn(QDir(QStringLiteral("/proc/self/task")),
                      tid != 0 ? QStringList{QString::number(tid)} : QStringList());
}

// This process's descendants: its children, theirs (a fork server's helpers), and so on.
inline QList<int> descendants() {
    QList<int> found = childrenOf();
    for (qsizetype at = 0; at < found.size(); ++at)
        found.append(childrenIn(QDir(QStringLiteral("/proc/%1/task").arg(found[at]))));
    return found;
}

inline std::map<int, QList<QByteArray>> childStats(int tid = 0) {
    std::map<int, QList<QByteArray>> stats;
    for (int pid : childrenOf(tid)) {
        QList<QByteArray> fields = statOf(pid);
        if (!fields.isEmpty())
            stats[pid] = fields;
    }
    return stats;
}

inline std::map<int, char> childStates(int tid = 0) {
    std::map<int, char> states;
    for (const auto& [pid, fields] : childStats(tid))
        states[pid] = fields.value(0).isEmpty() ? char(0) : fields.value(0)[0];
    return states;
}

// This process's children (or one thread's: a launcher's) that have not ended (an ended one is a zombie
// until reaped: one a launcher that has ended let go of stays so until the program ends).
inline QList<int> livingChildren(int tid = 0) {
    QList<int> living;
    for (const auto& [pid, state] : childStates(tid)) {
        if (state != 'Z')
            living.append(pid);
    }
    return living;
}

inline bool allChildrenIn(char state) {
    auto states = childStates();
    std::erase_if(states, [](const auto& child) { return child.second == 'Z'; });
    return !states.empty() && std::all_of(states.begin(), states.end(),
                                          [state](const auto& child) { return child.second == state; });
}

// The processes (any state but ended) whose environment holds `entry` ("NAME=VALUE").
inline QList<int> processesWithEnvironment(const QByteArray& entry) {
    QList<int> pids;
    const QByteArray needle = entry + '\0';
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (!number)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = '\0' + environment.readAll();
        const QList<QByteArray> fields = statOf(pid);
        if (all.contains('\0' + needle) && !fields.isEmpty() && fields[0] != "Z" && fields[0] != "X")
            pids.append(pid);
    }
    return pids;
}

} // namespace childprocesses
