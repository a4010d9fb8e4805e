// A project's snapshot file, as read at start: decoding never crashes, and what it writes back reads
// to the same snapshot again.
#include "FileWorkspacePersistence.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = FileWorkspacePersistence::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    auto encoded = FileWorkspacePersistence::encode(*decoded);
    if (!encoded)
        return 0;
    auto written = FileWorkspacePersistence::decode(*encoded);
    fuzz::require(bool(written));
    auto encodedAgain = FileWorkspacePersistence::encode(*written);
    fuzz::require(bool(encodedAgain));
    auto again = FileWorkspacePersistence::decode(*encodedAgain);
    fuzz::require(again && *again == *written);
    return 0;
}
