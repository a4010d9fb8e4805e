// Our own content-stream text reader, which reads every page of a document opened in the reader on a
// thread of its own: fonts, /ToUnicode maps, encodings, forms and inline images of outside files.
#include "FuzzInput.h"
#include "pdfengine/PdfTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    PdfTextReader reader(input);
    for (int page = 0; page < reader.pageCount() && page < 64; ++page) {
        if (std::optional<QString> text = reader.text(page)) {
            const QString form = PdfTextReader::searchForm(*text);
            fuzz::require(form.size() <= 3 * text->size());
        }
    }
    return 0;
}
