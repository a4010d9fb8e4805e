// Feeds arbitrary bytes to the brief's RTF reader, then writes what was read and reads that back:
// the reader must never crash or hang, and the writer's RTF must carry the same text.
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts, which a text document's default font needs, are only there with a GUI application.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument first;
    if (!RtfReader().read(input, first))
        return 0;
    const QByteArray written = RtfWriter().write(first);
    QTextDocument second;
    if (!RtfReader().read(written, second) || second.toPlainText() != first.toPlainText())
        std::abort();
    return 0;
}
