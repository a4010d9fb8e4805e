#include "pdfengine/PdfTextHelperProcess.h"

#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfTextHelperPause.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kDocumentFd = 3;
constexpr qsizetype kReadChunk = 64 * 1024; // a pipe's buffer; below malloc's threshold for mapping

int openPidfd(pid_t pid) {
    return int(syscall(SYS_pidfd_open, pid, 0));
}

void signalHelper(int pidfd, int signal) {
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// posix_spawn's settings, released with it.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

Result<std::unique_ptr<PdfTextHelperProcess>, QString>
PdfTextHelperProcess::start(const QString& program, const QStringList& arguments, int documentFd, Range range,
                            bool idle, std::shared_ptr<PdfTextHelperPause> pause) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    FileDescriptor readEnd(pipe[0]);
    FileDescriptor writeEnd(pipe[1]);
    fcntl(readEnd.get(), F_SETFL, fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    SpawnSettings settings;
    posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&settings.actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&settings.actions, documentFd, kDocumentFd);
    posix_spawn_file_actions_addclosefrom_np(&settings.actions, kDocumentFd + 1);
    // The signals a GUI thread may block or ignore as they are by default.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.append(argument.toLocal8Bit());
    words.append(QByteArrayLiteral("/dev/fd/") + QByteArray::number(kDocumentFd));
    words.append(QByteArray::number(range.first));
    words.append(QByteArray::number(range.end));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);
    if (failed != 0)
        return QStringLiteral("%1 could not be started: %2")
            .arg(program, QString::fromLocal8Bit(strerror(failed)));
    writeEnd.reset();
    // Set here rather than through posix_spawn's attributes, which glibc does not apply: the helper has
    // just begun (posix_spawn returns once it has), with no thread of its own yet, and every thread it
    // starts inherits the class.
    if (idle) {
        const sched_param idleClass{};
        sched_setscheduler(pid, SCHED_IDLE, &idleClass);
    }
    FileDescriptor pidfd(openPidfd(pid));
    if (!pidfd.isOpen()) {
        // Without a pidfd it could be neither stopped nor watched safely.
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return QStringLiteral("no pidfd for the helper: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    return std::unique_ptr<PdfTextHelperProcess>(
        new PdfTextHelperProcess(pid, std::move(pidfd), std::move(readEnd), range, std::move(pause)));
}

PdfTextHelperProcess::PdfTextHelperProcess(pid_t pid, FileDescriptor pidfd, FileDescriptor output,
                                           Range range, std::shared_ptr<PdfTextHelperPause> pause)
    : m_pid(pid), m_pidfd(std::move(pidfd)), m_output(std::move(output)), m_range(range),
      m_pause(std::move(pause)), m_next(range.first) {
    m_pause->add(m_pidfd.get());
    m_outputNotifier = new QSocketNotifier(m_output.get(), QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &PdfTextHelperProcess::readAvailable);
    m_exitNotifier = new QSocketNotifier(m_pidfd.get(), QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &PdfTextHelperProcess::reap);
}

PdfTextHelperProcess::~PdfTextHelperProcess() {
    stopReading();
    if (m_ended)
        return;
    // Still running: ended now, and waited for on the engine's pool, where a process slow to go (its
    // memory being freed) keeps no one waiting.
    m_pause->remove(m_pidfd.get());
    signalHelper(m_pidfd.get(), SIGKILL);
    delete m_exitNotifier;
    PdfEngineThreads::pool().start([pid = m_pid, pidfd = m_pidfd.release()] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    });
}

void PdfTextHelperProcess::readAvailable() {
    if (!m_output.isOpen())
        return;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(m_output.get(), chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0 || errno != EAGAIN)
                stopReading(); // the helper's end of the pipe is closed: it is ending
            return;
        }
        m_frames.append(QByteArrayView(chunk.constData(), got));
        for (;;) {
            auto next = m_frames.next();
            if (!next) {
                refuseOutput();
                return;
            }
            if (!next->has_value())
                break;
            take(**next);
            if (m_bad)
                return;
        }
    }
}

void PdfTextHelperProcess::take(const PdfTextFrames::Frame& frame) {
    using PdfTextFrames::Kind;
    const auto page = qint64(frame.page);
    if (m_done || m_refused) {
        refuseOutput(); // nothing comes after the last frame
        return;
    }
    if (!m_opened) {
        if (frame.kind == Kind::Refused) {
            m_refused = true;
            ++m_progress;
            return;
        }
        // Another page count: the helper opened other bytes than the program did.
        if (frame.kind != Kind::Opened || page != m_range.pageCount) {
            refuseOutput();
            return;
        }
        m_opened = true;
        ++m_progress;
        return;
    }
    if (frame.kind == Kind::Page && page == m_next && page < m_range.end) {
        ++m_next;
        ++m_progress;
        Q_EMIT pageRead(int(page), PdfTextFrames::textOf(frame), PdfTextFrames::characterCountOf(frame));
        return;
    }
    if (frame.kind == Kind::End && page == m_range.end && m_next == m_range.end) {
        m_done = true;
        return;
    }
    refuseOutput();
}

void PdfTextHelperProcess::refuseOutput() {
    m_bad = true;
    kill();
}

void PdfTextHelperProcess::kill() {
    if (m_ended)
        return;
    m_bad = true;
    stopReading();
    signalHelper(m_pidfd.get(), SIGKILL);
}

void PdfTextHelperProcess::stopReading() {
    // Possibly from the notifier's own signal: it goes once that is over.
    if (m_outputNotifier) {
        m_outputNotifier->setEnabled(false);
        m_outputNotifier->deleteLater();
        m_outputNotifier = nullptr;
    }
    m_output.reset();
}

void PdfTextHelperProcess::reap() {
    if (m_ended)
        return;
    // What the helper wrote before it went is still in the pipe.
    if (!m_bad)
        readAvailable();
    int status = 0;
    rusage usage{};
    const pid_t gone = wait4(m_pid, &status, WNOHANG, &usage);
    if (gone == 0)
        return; // not gone yet
    m_ended = true;
    m_peakKb = usage.ru_maxrss;
    stopReading();
    m_exitNotifier->setEnabled(false);
    m_exitNotifier->deleteLater();
    m_exitNotifier = nullptr;
    m_pause->remove(m_pidfd.get());
    m_pidfd.reset();
    // A helper that wrote its last frame has delivered its range, whatever its exit.
    const PdfTextHelperEnd end = m_bad       ? PdfTextHelperEnd::Failed
                                 : m_done    ? PdfTextHelperEnd::Finished
                                 : m_refused ? PdfTextHelperEnd::Refused
                                             : PdfTextHelperEnd::Failed;
    Q_EMIT ended(end);
}
