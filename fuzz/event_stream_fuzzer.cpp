// libFuzzer target: the AI question stream, from any bytes cut into chunks anywhere.
// Checks that splitting never loses or invents bytes other than line ends, that the chunking does
// not change the lines, and that decoding every line never crashes.

#include "sync/api/AskStreamEvent.h"
#include "sync/api/EventStreamLines.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so the same stream is split at many boundaries.
    const qsizetype chunk = 1 + data[0] % 16;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    EventStreamLines whole;
    QList<QByteArray> expected = whole.feed(stream);
    expected += whole.finish();

    EventStreamLines pieces;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        lines += pieces.feed(stream.mid(at, chunk));
    lines += pieces.finish();
    if (lines != expected || pieces.overflowed() != whole.overflowed())
        std::abort();
    if (whole.overflowed())
        return 0; // a line past the bound ends the stream: what follows is not read

    qsizetype kept = 0;
    for (const QByteArray& line : lines) {
        if (line.contains('\n') || line.contains('\r'))
            std::abort();
        kept += line.size();
        AskStreamEvent::decode(line);
    }
    if (kept != stream.size() - stream.count('\n') - stream.count('\r'))
        std::abort();
    return 0;
}
