// What a text helper writes and what the text cache reads back from disk: the frame reader never
// crashes, gives only frames within their bounds that encode back to the bytes they came from (a page's
// from its count and text), and
// stops for good at the first damage; a cache entry (the input, with a trailer that checks out) decodes
// only to text that encodes back to the same entry.
#include "FuzzInput.h"
#include "pdfengine/PdfTextCache.h"
#include "pdfengine/PdfTextFrames.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (input.isEmpty())
        return 0;
    // The stream, cut where its first byte says.
    PdfTextFrames::Reader reader;
    const qsizetype step = 1 + quint8(input[0]) % 64;
    QByteArray given;
    bool damaged = false;
    for (qsizetype at = 1; at < input.size() && !damaged; at += step) {
        reader.append(QByteArrayView(input).sliced(at, std::min(step, input.size() - at)));
        for (;;) {
            auto next = reader.next();
            if (!next) {
                damaged = true;
                break;
            }
            if (!next->has_value())
                break;
            const PdfTextFrames::Frame& frame = **next;
            fuzz::require(quint32(frame.payload.size()) <= PdfTextFrames::kMaxPayload);
            const QByteArray encoded = PdfTextFrames::encode(frame.kind, frame.page, frame.payload);
            // A page's count and text are all its payload holds.
            if (frame.kind == PdfTextFrames::Kind::Page) {
                fuzz::require(PdfTextFrames::characterCountOf(frame) >= -1);
                fuzz::require(PdfTextFrames::pageFrame(int(frame.page), PdfTextFrames::textOf(frame),
                                                       PdfTextFrames::characterCountOf(frame)) == encoded);
            }
            given += encoded;
        }
    }
    fuzz::require(input.mid(1).startsWith(given));
    if (damaged)
        fuzz::require(!reader.next());

    // A cache entry: the input after its first byte (the page count), with its length and digest.
    const PdfTextKey key{PdfTextKey::sha256("fuzz"), "engine"};
    const int pageCount = quint8(input[0]) % 8;
    QByteArray entry = input.mid(1);
    char length[8];
    qToLittleEndian<quint64>(quint64(entry.size()), length);
    entry.append(length, 8);
    entry.append(PdfTextKey::sha256(entry));
    if (const auto kept = PdfTextCache::decode(entry, key, pageCount)) {
        fuzz::require(kept->pages.size() == pageCount);
        fuzz::require(PdfTextCache::encode(key, *kept) == entry);
    }
    return 0;
}
