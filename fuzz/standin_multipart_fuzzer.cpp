// The stand-in's multipart/form-data reader (uploads and conversions). The first line of the input
// is the content type, the rest the body.
#include "FuzzInput.h"
#include "Multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\n');
    const QString contentType = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QByteArray body = split < 0 ? QByteArray() : input.mid(split + 1);
    auto parts = standin::parseMultipart(contentType, body);
    if (parts) {
        for (const standin::MultipartPart& part : *parts)
            fuzz::require(part.body.size() <= body.size());
    }
    return 0;
}
