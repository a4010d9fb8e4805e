#pragma once

#include "core/FileDescriptor.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <memory>

// What a HelperLauncher starts: a program, its arguments, the descriptors it is handed, its priority
// and its memory bound.
struct HelperCommand {
    QString program;       // a path (PATH is not searched); also the helper's argv[0]
    QStringList arguments; // after argv[0]
    // Descriptors handed to the helper, by their number there. 0 not handed over reads /dev/null; 1
    // and 2 not handed over are the starter's; every other descriptor of the starter is closed in the
    // helper. Held open by the command until the helper has been started.
    std::map<int, std::shared_ptr<const FileDescriptor>> descriptors;
    // The helper's nice value: 0 runs it as the program, 19 lowest (it still progresses under load,
    // which the idle scheduling class does not promise). A value below the starter's own is not
    // granted (the helper then keeps the starter's).
    int niceness = 0;
    // The helper's address-space bound (RLIMIT_AS) in bytes; 0: none. Not set in a build under
    // AddressSanitizer, whose shadow memory alone is larger than any sensible bound.
    quint64 addressSpace = 0;
    // Not empty: the helper may be forked from a server instead of started afresh (HelperForkServer):
    // `program` started once by the launcher with `arguments` and these after them (with this priority
    // and bound), holding what every helper of it loads. Only descriptors 3 and 4 are handed over then.
    // A server that cannot be had or fails a fork costs nothing but the fork: the helper is started
    // afresh then.
    QStringList forkServerArguments;

    // Hands `descriptor` to the helper as its descriptor `number`.
    void hand(int number, std::shared_ptr<const FileDescriptor> descriptor) {
        descriptors[number] = std::move(descriptor);
    }
};
