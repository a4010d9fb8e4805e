// The page-tree reader that runs on every opened PDF before the PDF engine sees it, each way it finds
// objects (the cross-reference sections, a look through the file, both), and the inflate under its
// object streams.
#include "FuzzInput.h"
#include "pdfengine/Inflate.h"
#include "pdfengine/PdfPageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    for (PdfObjectLookup lookup : {PdfObjectLookup::Both, PdfObjectLookup::Table, PdfObjectLookup::Scan}) {
        PdfPageTree tree = readPdfPageTree(input, lookup);
        fuzz::require(tree.status == PdfPageTree::Status::Read || tree.pages.isEmpty());
    }
    auto inflated = inflateStream(input, 1 << 20);
    fuzz::require(!inflated || inflated->size() <= (1 << 20));
    return 0;
}
