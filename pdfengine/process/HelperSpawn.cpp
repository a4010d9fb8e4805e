#include "pdfengine/process/HelperSpawn.h"

#include "pdfengine/AddressSanitizer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace HelperSpawn {
namespace {

constexpr size_t kStackSize = 256 * 1024;

struct Move {
    int source;
    int target;
};

struct Limit64 {
    unsigned long long current;
    unsigned long long maximum;
};

// What the helper does between clone and exec, prepared by the starter (the helper shares its memory
// until exec, and writes here only why it failed).
struct Plan {
    const char* path;
    char* const* argv;
    char* const* envp;
    pid_t starter;
    int niceness;
    bool limitSpace;
    unsigned long long space;
    const Move* moves;
    int moveCount;
    int* temporaries;
    int firstClosed;           // every descriptor from here on is closed
    const unsigned char* kept; // below firstClosed: handed over (or 0–2), else closed
    volatile int error;
    const char* volatile step;
};

// Run in the helper before exec, on the launcher's spare stack: system calls only, no allocation, no
// lock, nothing instrumented.
__attribute__((no_sanitize_address)) [[noreturn]] void fail(Plan* plan, const char* step, int error) {
    plan->error = error;
    plan->step = step;
    syscall(SYS_exit, 127);
    __builtin_unreachable();
}

__attribute__((no_sanitize_address)) int helperMain(void* argument) {
    Plan* plan = static_cast<Plan*>(argument);
    // No handler of the program runs here or after exec: each signal at its default (exec would reset
    // only those handled, not those ignored).
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP)
            continue;
        struct sigaction action;
        if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_DFL)
            continue;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigaction(number, &action, nullptr);
    }
    // Killed with the thread that started it, whatever state it is in by then (stopped too); and ended
    // now if that has happened already.
    if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail(plan, "the parent-death signal", errno);
    if (pid_t(syscall(SYS_getppid)) != plan->starter)
        fail(plan, "the starter's presence", ESRCH);
    // The raw call answers 20 - nice.
    const long current = 20 - syscall(SYS_getpriority, PRIO_PROCESS, 0);
    if (plan->niceness > current)
        syscall(SYS_setpriority, PRIO_PROCESS, 0, plan->niceness);
    if (plan->limitSpace) {
        Limit64 limit{};
        if (syscall(SYS_prlimit64, 0, RLIMIT_AS, nullptr, &limit) != 0)
            fail(plan, "the address-space bound", errno);
        const unsigned long long bound = plan->space < limit.maximum ? plan->space : limit.maximum;
        const Limit64 bounded{bound, bound};
        if (syscall(SYS_prlimit64, 0, RLIMIT_AS, &bounded, nullptr) != 0)
            fail(plan, "the address-space bound", errno);
    }
    // Each descriptor handed over is first copied above every number handed out, so that none is
    // overwritten before it is copied; then everything not handed over is closed.
    for (int i = 0; i < plan->moveCount; ++i) {
        plan->temporaries[i] = int(syscall(SYS_fcntl, plan->moves[i].source, F_DUPFD, plan->firstClosed));
        if (plan->temporaries[i] < 0)
            fail(plan, "the descriptors", errno);
    }
    for (int i = 0; i < plan->moveCount; ++i) {
        if (syscall(SYS_dup3, plan->temporaries[i], plan->moves[i].target, 0) < 0)
            fail(plan, "the descriptors", errno);
    }
    for (int fd = 3; fd < plan->firstClosed; ++fd) {
        if (!plan->kept[fd])
            syscall(SYS_close, fd);
    }
    if (syscall(SYS_close_range, plan->firstClosed, ~0U, 0) != 0)
        fail(plan, "the descriptors", errno);
    const unsigned long long none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    syscall(SYS_execve, plan->path, plan->argv, plan->envp);
    fail(plan, "exec", errno);
}

QString describe(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

Stack::Stack() {
    void* base = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return;
    // A guard page below: an overflow faults rather than writes into whatever lies there.
    mprotect(base, size_t(sysconf(_SC_PAGESIZE)), PROT_NONE);
    m_base = base;
    m_size = kStackSize;
}

Stack::~Stack() {
    if (m_base)
        munmap(m_base, m_size);
}

void* Stack::top() const {
    return static_cast<char*>(m_base) + m_size;
}

Result<Spawned, QString> spawn(const HelperCommand& command, const Stack& stack, pid_t starter) {
    if (!stack.isValid())
        return QStringLiteral("no stack to start %1 on").arg(command.program);
    QList<QByteArray> words{QFile::encodeName(command.program)};
    if (words.first().isEmpty())
        return QStringLiteral("no program to start");
    for (const QString& argument : command.arguments)
        words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    FileDescriptor devNull;
    std::vector<Move> moves;
    int highest = 2;
    for (const auto& [number, descriptor] : command.descriptors) {
        if (number < 0 || !descriptor || !descriptor->isOpen())
            return QStringLiteral("%1: descriptor %2 is not open").arg(command.program).arg(number);
        moves.push_back({descriptor->get(), number});
        highest = std::max(highest, number);
    }
    if (!command.descriptors.count(0)) {
        devNull = FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!devNull.isOpen())
            return QStringLiteral("no /dev/null: %1").arg(describe(errno));
        moves.push_back({devNull.get(), 0});
    }
    std::vector<int> temporaries(moves.size(), -1);
    std::vector<unsigned char> kept(size_t(highest) + 1, 0);
    kept[0] = kept[1] = kept[2] = 1;
    for (const Move& move : moves)
        kept[size_t(move.target)] = 1;

    Plan plan{};
    plan.path = argv[0];
    plan.argv = argv.data();
    plan.envp = environ;
    plan.starter = starter;
    plan.niceness = command.niceness;
    // Left out where AddressSanitizer's shadow memory alone would exceed it.
    plan.limitSpace = !underAddressSanitizer && command.addressSpace > 0;
    plan.space = command.addressSpace;
    plan.moves = moves.data();
    plan.moveCount = int(moves.size());
    plan.temporaries = temporaries.data();
    plan.firstClosed = highest + 1;
    plan.kept = kept.data();
    plan.error = 0;
    plan.step = nullptr;

    int pidfd = -1;
    const pid_t pid =
        clone(helperMain, stack.top(), CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
    if (pid < 0)
        return QStringLiteral("%1 could not be started: %2").arg(command.program, describe(errno));
    if (plan.error != 0) {
        // It has ended already: reaped now.
        siginfo_t info{};
        while (waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return QStringLiteral("%1 could not be started (%2): %3")
            .arg(command.program, QString::fromLatin1(plan.step), describe(plan.error));
    }
    return Spawned{pid, pidfd};
}

} // namespace HelperSpawn
