#pragma once

// What the whole-process benchmarks share: running a program to its end with its wall time, the
// spread of a list of times, and the machine's load beside them.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace processruns {

inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The one-minute load average, as /proc/loadavg gives it.
inline double loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return -1;
    return load.readAll().split(' ').value(0).toDouble();
}

// Runs a program to its end; its wall time in ms and what it wrote (both channels), or nothing when it
// failed. `environment` replaces this process's own when given.
inline std::optional<std::pair<double, QByteArray>>
timedRun(const QString& program, const QStringList& arguments,
         const std::optional<QProcessEnvironment>& environment = std::nullopt) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels); // mutool reports its times on stderr
    if (environment)
        process.setProcessEnvironment(*environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return std::pair{ms, process.readAllStandardOutput()};
}

// CPU time of every child process ended and waited for so far (a shell counts its pipeline's), in ms.
inline double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline void reportSpread(benchmark::State& state, const char* name, const std::vector<double>& values) {
    state.counters[std::string(name) + "_p50_ms"] = percentile(values, 0.5);
    state.counters[std::string(name) + "_p90_ms"] = percentile(values, 0.9);
    state.counters[std::string(name) + "_max_ms"] = percentile(values, 1.0);
}

} // namespace processruns
