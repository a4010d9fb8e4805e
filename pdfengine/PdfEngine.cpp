/*
 * Gives the in-process engine: one shared instance, made on the first call, whose documents come
 * straight from the engine library loaded into this process.
 */
#include "pdfengine/PdfEngine.h"

#include "pdfengine/PdfEngineLibrary.h"

namespace {

class InProcessEngine final : public PdfEngine {
public:
    Result<std::unique_ptr<PdfEngineDocument>, QString> makeDocument() override {
        return PdfEngineLibrary::makeDocument();
    }
};

} // namespace

std::shared_ptr<PdfEngine> PdfEngine::inProcess() {
    static const std::shared_ptr<PdfEngine> engine = std::make_shared<InProcessEngine>();
    return engine;
}
