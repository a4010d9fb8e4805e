// The sync endpoint's reply body, as it comes from the network.
#include "FuzzInput.h"
#include "sync/api/SyncEndpointCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)SyncEndpointCoding::decodeResponse(fuzz::bytes(data, size));
    return 0;
}
