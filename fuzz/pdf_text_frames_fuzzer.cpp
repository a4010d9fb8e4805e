// What a text helper writes and what the text cache reads back from disk: the frame reader never
// crashes, gives only frames within their bounds that encode back to the bytes they came from (a page's
// from its count and text), and
// stops for good at the first damage; a cache entry (the input, with a trailer that checks out) decodes
// only to text that encodes back to the same entry.
#include "FuzzInput.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/PageTextFrames.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (input.isEmpty())
        return 0;
    // The stream, cut where its first byte says.
    PageTextFrames::Reader reader;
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
            const PageTextFrames::Frame& frame = **next;
            fuzz::require(quint32(frame.payload.size()) <= PageTextFrames::kMaxPayload);
            const QByteArray encoded = PageTextFrames::encode(frame.kind, frame.page, frame.payload);
            // A page's count and text are all its payload holds.
            if (frame.kind == PageTextFrames::Kind::Page) {
                fuzz::require(PageTextFrames::characterCountOf(frame) >= -1);
                fuzz::require(PageTextFrames::pageFrame(int(frame.page), PageTextFrames::textOf(frame),
                                                        PageTextFrames::characterCountOf(frame)) == encoded);
            }
            given += encoded;
        }
    }
    fuzz::require(input.mid(1).startsWith(given));
    if (damaged)
        fuzz::require(!reader.next());

    // A cache entry: the input after its first byte (the page count), with its length and digest.
    const PageTextKey key{PageTextKey::sha256("fuzz"), "engine"};
    const int pageCount = quint8(input[0]) % 8;
    QByteArray entry = input.mid(1);
    char length[8];
    qToLittleEndian<quint64>(quint64(entry.size()), length);
    entry.append(length, 8);
    entry.append(PageTextKey::sha256(entry));
    if (const auto kept = PageTextCache::decode(entry, key, pageCount)) {
        fuzz::require(kept->pages.size() == pageCount);
        fuzz::require(PageTextCache::encode(key, *kept) == entry);
    }
    return 0;
}
