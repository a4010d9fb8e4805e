#pragma once

#include "core/Result.h"
#include "pdfengine/process/HelperCommand.h"

#include <QString>
#include <cstddef>
#include <sys/types.h>

// How a HelperLauncher makes one helper: clone sharing the caller's memory and suspending the caller
// until the helper has exec'd (as posix_spawn does), with the helper set up in between by system calls
// alone: its parent-death signal (SIGKILL, then an end at once should its starter be gone already), its
// nice value and address-space bound, its descriptors, every signal at its default and unblocked. The
// calling thread must have every signal blocked: the helper starts with the caller's mask, and no
// handler of the program ever runs in it.
namespace HelperSpawn {

// The stack the helper runs on until exec, made once per launcher.
class Stack {
public:
    Stack();
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    void* top() const;
    bool isValid() const { return m_base != nullptr; }

private:
    void* m_base = nullptr;
    size_t m_size = 0;
};

struct Spawned {
    pid_t pid = 0;
    int pidfd = -1; // owned by the caller
};

// Blocking for the time the helper takes to reach exec. `starter`: this process's id.
Result<Spawned, QString> spawn(const HelperCommand& command, const Stack& stack, pid_t starter);

} // namespace HelperSpawn
