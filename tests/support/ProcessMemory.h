#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory as the kernel counts it, for tests that hold a run to a memory budget.
namespace processmemory {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in kB; -1 when it cannot be read.
inline qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak: VmHWM then counts from the current resident size.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace processmemory
