// The per-account library file: decoding never crashes, and what it writes back reads and writes
// the same again.
#include "FuzzInput.h"
#include "library/LibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = LibraryFile::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    const QByteArray written = LibraryFile::encode(*decoded);
    auto again = LibraryFile::decode(written);
    fuzz::require(again && LibraryFile::encode(*again) == written);
    return 0;
}
