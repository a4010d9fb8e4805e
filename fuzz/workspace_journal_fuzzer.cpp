// A journal beside a project's snapshot, as read at start: reading never crashes, and every record
// it accepts writes back to a record that reads the same.
#include "FuzzInput.h"
#include "WorkspaceJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reading = WorkspaceJournal::read(fuzz::bytes(data, size));
    for (const SnapshotDelta& delta : reading.records) {
        const auto line = WorkspaceJournal::encodeRecord(delta);
        if (!line)
            continue;
        const auto again = WorkspaceJournal::read(WorkspaceJournal::kHeader + *line);
        fuzz::require(again.end == WorkspaceJournal::Reading::End::Clean && again.records.size() == 1);
        const auto lineAgain = WorkspaceJournal::encodeRecord(again.records[0]);
        fuzz::require(lineAgain && *lineAgain == *line);
    }
    return 0;
}
