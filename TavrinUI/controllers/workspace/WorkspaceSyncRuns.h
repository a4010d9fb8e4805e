#pragma once

// The controller's shared sync state, for its own sources only.

#include "WaitQueue.h"
#include "WorkspaceController.h"

// The one provisioning of the space under way: overlapping syncs wait for its outcome instead of
// starting another.
struct WorkspaceController::Provisioning {
    bool running = false;
    bool succeeded = false;
    WaitQueue waiters;
};

// The syncs of one controller: one runs at a time; asking while it runs asks for one more pass.
// Outlives the controller while a sync or a caller waiting for one still uses it.
struct WorkspaceController::SyncRuns {
    bool running = false;
    bool again = false;
    WaitQueue waiters; // callers that asked during a run, resumed when the passes end
};
