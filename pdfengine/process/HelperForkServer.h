#pragma once

#include <cstdint>

// A helper program that can run as its own fork server: started once by a HelperLauncher (as any helper:
// its parent-death signal, priority and bound), with its end of a packet socket as descriptor 3, it loads
// what every helper loads and then forks one helper for each request, so that a helper costs a fork
// rather than an exec, the dynamic loader and the libraries' start. It never reads a document itself.
//
// A request is one packet, a Request with the helper's descriptors (SCM_RIGHTS, in order: its 3, then
// its 4 if any); the answer one Reply. The launcher takes the helper's pidfd itself (pidfd_open): the
// server, not the launcher, is the helper's parent and reaps it, but only when the next request comes,
// so that a helper's number is never reused before the launcher holds its pidfd.
namespace HelperForkServer {

struct Request {
    std::uint64_t addressSpace = 0; // RLIMIT_AS for the helper; 0: the server's own
    std::int32_t niceness = 0;      // raised to this, never lowered
    std::int32_t reserved = 0;
};

struct Reply {
    std::int32_t pid = 0;   // the helper forked, or 0
    std::int32_t error = 0; // errno of the failure when pid is 0
};

// Where a helper finds its descriptors, and the server its socket.
constexpr int kSocketFd = 3;
constexpr int kReadyFd = 4;

enum Exit : int {
    HungUp = 0,         // the launcher closed its end
    ThreadsPresent = 6, // a thread besides the caller's: a fork would leave it out, holding what it held
};

// The server's loop on `socket` (its descriptor kSocketFd in a server). Returns in the server once the
// launcher hangs up, or with ThreadsPresent at a request it cannot fork for safely (answered EDEADLK; a
// request without a socket or of another size is answered EINVAL, and the loop goes on). Returns -1 in each
// helper forked, which is then set up as a freshly started one would be (its descriptors 3 and 4 those of its
// request and no other of the server's socket, its bound and priority, SIGKILL at the server's death,
// the pages the server had mapped when it began serving mapped and read as its own, until a call waits) and
// goes on as one. Only while this process has a single thread.
int serve(int socket = kSocketFd);

} // namespace HelperForkServer
