// The stand-in's reader of sync request bodies.
#include "FuzzInput.h"
#include "SyncWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)standin::parseSyncRequest(fuzz::bytes(data, size));
    return 0;
}
