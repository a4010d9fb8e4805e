#include "pdfengine/process/HelperForkServer.h"

#include "pdfengine/AddressSanitizer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace HelperForkServer {
namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateRead = 22;
constexpr int kPopulateWrite = 23;
#endif

struct Pages {
    std::uintptr_t from;
    std::size_t length;
    int advice;
};

// No library, heap or stack is this large; a sanitizer's reserved shadow is, and not worth reading.
constexpr unsigned long kLargestMapping = 1ul << 30;

// The pages this process has mapped, for a helper to map as its own before its first call: a fork
// copies no entry of the libraries' code and read-only data, and leaves the written pages shared until
// the helper writes them, so a helper would fault each such page again on first use. A fault costs
// 25-50 us here (a virtual machine), where mapping the same pages in bulk costs about 1 us each.
std::vector<Pages> mappedPages() {
    std::vector<Pages> mapped;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (maps && pagemap >= 0 && pageSize > 0) {
        char line[4096];
        std::vector<std::uint64_t> entries(4096);
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long from = 0;
            unsigned long to = 0;
            char permissions[5] = {};
            int pathAt = 0;
            if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &from, &to, permissions, &pathAt) < 3 ||
                to - from > kLargestMapping || permissions[0] != 'r' || permissions[3] != 'p')
                continue;
            // Read-only: files only (not the vdso and the like). Written: private copies (heap, stack, data).
            const bool written = permissions[1] == 'w';
            if (!written && line[pathAt] != '/')
                continue;
            const int advice = written ? kPopulateWrite : kPopulateRead;
            std::uintptr_t runFrom = 0;
            for (unsigned long at = from; at < to;) {
                const std::size_t count = std::min<std::size_t>(entries.size(), (to - at) / pageSize);
                const ssize_t bytes = ssize_t(count * sizeof(std::uint64_t));
                if (::pread(pagemap, entries.data(), bytes, off_t(at / pageSize * sizeof(std::uint64_t))) !=
                    bytes) {
                    to = at;
                    break;
                }
                for (std::size_t i = 0; i < count; ++i, at += pageSize) {
                    const bool present = entries[i] >> 63;
                    if (present && !runFrom)
                        runFrom = at;
                    if (!present && runFrom) {
                        mapped.push_back({runFrom, at - runFrom, advice});
                        runFrom = 0;
                    }
                }
            }
            if (runFrom)
                mapped.push_back({runFrom, to - runFrom, advice});
        }
    }
    if (maps)
        std::fclose(maps);
    if (pagemap >= 0)
        ::close(pagemap);
    return mapped;
}

// Reads a byte of each page of a run just mapped (so mapped and readable). Not the sanitizer's to check:
// the run may hold its allocator's red zones.
__attribute__((no_sanitize("address"))) void touch(const Pages& run, long pageSize) {
    std::uint8_t sum = 0;
    for (std::uintptr_t at = run.from; at < run.from + run.length; at += std::uintptr_t(pageSize))
        sum += *reinterpret_cast<const volatile std::uint8_t*>(at);
    [[maybe_unused]] const volatile std::uint8_t kept = sum;
}

int threadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

void closeAll(const int* fds, int count) {
    for (int i = 0; i < count; ++i)
        ::close(fds[i]);
}

bool reply(int socket, pid_t pid, int error) {
    const Reply answer{std::int32_t(pid), std::int32_t(error)};
    return ::send(socket, &answer, sizeof answer, MSG_NOSIGNAL) == ssize_t(sizeof answer);
}

// In the helper just forked: what a launcher sets before exec, and its descriptors in place of the
// server's socket. False: it must end at once.
bool becomeHelper(const Request& request, const int* fds, int count, pid_t server) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != server)
        return false;
    if (!underAddressSanitizer && request.addressSpace > 0) {
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0)
            return false;
        const rlim_t bound = limit.rlim_max == RLIM_INFINITY || request.addressSpace < limit.rlim_max
                                 ? request.addressSpace
                                 : limit.rlim_max;
        const rlimit bounded{bound, bound};
        if (setrlimit(RLIMIT_AS, &bounded) != 0)
            return false;
    }
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && request.niceness > current)
        setpriority(PRIO_PROCESS, 0, request.niceness);
    // The server's socket goes with the first: a helper never holds it, so that the server's end is seen.
    if (dup3(fds[0], kSocketFd, 0) < 0)
        return false;
    if (count > 1 && dup3(fds[1], kReadyFd, 0) < 0)
        return false;
    if (count == 1)
        ::close(kReadyFd);
    closeAll(fds, count);
    return true;
}

} // namespace

int serve(int socket) {
    const pid_t server = getpid();
    // What a started helper has mapped by now, mapped again in each helper before its first call.
    const std::vector<Pages> pages = mappedPages();
    for (;;) {
        Request request;
        iovec part{&request, sizeof request};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got;
        do {
            got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            return HungUp;
        int fds[2] = {-1, -1};
        int count = 0;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const int here = int((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < here; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                if (count < 2)
                    fds[count++] = fd;
                else
                    ::close(fd);
            }
        }
        // Helpers that have ended since the last request; none before, so that the helper last forked
        // keeps its number until the launcher has its pidfd.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (got != ssize_t(sizeof request) || (message.msg_flags & MSG_CTRUNC) || count == 0) {
            closeAll(fds, count);
            if (!reply(socket, 0, EINVAL))
                return HungUp;
            continue;
        }
        // A thread here would be missing in the helper, holding whatever lock it held: no fork then.
        if (threadCount() != 1) {
            closeAll(fds, count);
            reply(socket, 0, EDEADLK);
            return ThreadsPresent;
        }
        // Answered only once the helper has its parent-death signal: one stopped by the launcher before
        // that would outlive the program.
        int settled[2];
        if (pipe2(settled, O_CLOEXEC) != 0) {
            const int error = errno;
            closeAll(fds, count);
            if (!reply(socket, 0, error))
                return HungUp;
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(settled[0]);
            if (!becomeHelper(request, fds, count, server))
                _exit(127);
            ::close(settled[1]);
            // Where this fails (an older kernel, a mapping gone since), a page is faulted in on first use.
            // Mapped, a page still costs this process's first touch of it on a virtual machine (2-4 us
            // here, where a started helper has touched these in its own start): paid now, while it readies,
            // rather than in its first calls. Only runs mapped just now are read: nothing else is unmapped
            // in between, the helper being a single thread. A call that comes meanwhile is not kept
            // waiting for the rest (tens of ms): its pages are faulted in as it needs them.
            const long pageSize = sysconf(_SC_PAGESIZE);
            pollfd call{kSocketFd, POLLIN, 0};
            for (const Pages& run : pages) {
                if (poll(&call, 1, 0) != 0)
                    break;
                if (madvise(reinterpret_cast<void*>(run.from), run.length, run.advice) == 0)
                    touch(run, pageSize);
            }
            return -1;
        }
        const int error = errno;
        ::close(settled[1]);
        char none;
        while (pid > 0 && ::read(settled[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::close(settled[0]);
        closeAll(fds, count);
        if (!reply(socket, pid > 0 ? pid : 0, pid > 0 ? 0 : error))
            return HungUp;
    }
}

} // namespace HelperForkServer
