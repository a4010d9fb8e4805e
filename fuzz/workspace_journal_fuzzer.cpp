// A journal beside a project's snapshot, as read at start: reading never crashes; every record it
// accepts writes back to a record that reads the same; and on every line taken as a record's JSON,
// the direct reader takes only what the QJsonDocument reading takes, with the same value.
#include "FuzzInput.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    for (const QByteArray& line : input.split('\n')) {
        // With or without the checksum in front of the JSON.
        for (const QByteArray& json : {line, line.mid(9)}) {
            if (auto direct = WorkspaceJsonReader::delta(json)) {
                const auto general = WorkspaceJournal::decodeRecordJson(json);
                fuzz::require(general && *general == *direct);
            }
        }
    }
    const auto reading = WorkspaceJournal::read(input);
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
