// A project's snapshot file, as read at start: decoding never crashes; the direct reader takes only
// what QJsonDocument and the value decoders take, with the same values; and what a load writes back
// reads to the same snapshot again. The content a store loads is what WorkspaceContent::from makes
// of the decoded snapshot. The check a file ends in is read without a crash, and holds for a file
// as it is written, which reads to the same snapshot.
#include "FuzzInput.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/SnapshotCheck.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceJsonReader.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    (void)SnapshotCheck::of(input);
    if (auto direct = WorkspaceJsonReader::snapshot(input)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(input), &error);
        fuzz::require(error.error == QJsonParseError::NoError && document.isObject());
        auto general = decodeWorkspaceSnapshot(document.object());
        fuzz::require(general && *general == *direct);
        // Bit for bit: -0 and 0 are equal doubles but are written differently.
        const auto generalBytes = FileWorkspacePersistence::encode(*general);
        const auto directBytes = FileWorkspacePersistence::encode(*direct);
        fuzz::require(bool(generalBytes) == bool(directBytes) &&
                      (!generalBytes || *generalBytes == *directBytes));
    }
    auto decoded = FileWorkspacePersistence::decode(input);
    auto content = FileWorkspacePersistence::decodeContent(input);
    fuzz::require(bool(content) == bool(decoded));
    if (!decoded)
        return 0;
    const WorkspaceContent expected = WorkspaceContent::from(*decoded);
    fuzz::require(content->state == expected.state && content->outbox.list() == expected.outbox.list() &&
                  content->cursor == expected.cursor);
    auto encoded = FileWorkspacePersistence::encode(*decoded);
    if (!encoded)
        return 0;
    auto written = FileWorkspacePersistence::decode(*encoded);
    fuzz::require(bool(written));
    const QByteArray checked = encoded->chopped(1) + SnapshotCheck::ending(*encoded);
    fuzz::require(SnapshotCheck::of(checked) == SnapshotCheck::Verdict::Holds);
    auto read = FileWorkspacePersistence::decode(checked);
    fuzz::require(read && *read == *written);
    auto encodedAgain = FileWorkspacePersistence::encode(*written);
    fuzz::require(bool(encodedAgain));
    auto again = FileWorkspacePersistence::decode(*encodedAgain);
    fuzz::require(again && *again == *written);
    return 0;
}
