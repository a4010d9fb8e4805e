// The stand-in's conversion reader: word-processor files of every kind it takes. The first byte
// picks the file's kind, the rest is the file.
#include "FuzzInput.h"
#include "TextExtraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* const names[] = {"a.docx", "a.odt", "a.rtf", "a.txt", "a.doc"};
    const QString name = QString::fromLatin1(names[data[0] % 5]);
    const QByteArray file = fuzz::bytes(data + 1, size - 1);
    (void)standin::extractText(name, file);
    return 0;
}
