#pragma once

#include "core/Result.h"
#include "pdfengine/PdfEngineDocument.h"

#include <QString>
#include <memory>

// Where documents' engines run; PdfDocument opens each document through one. The program's is
// PdfEngineHelpers: a helper process per document, so that a file on which the engine hangs, crashes or
// grows without bound costs the program nothing. inProcess() runs QtPdf here, through its module: for
// the tests that need QtPdf's own answers and for the benchmarks' anchor.
class PdfEngine {
public:
    virtual ~PdfEngine() = default;
    // A new, empty document of this engine, or why there is none.
    virtual Result<std::unique_ptr<PdfEngineDocument>, QString> makeDocument() = 0;

    // The engine in this process (PdfEngineLibrary::makeDocument).
    static std::shared_ptr<PdfEngine> inProcess();
};
