// libFuzzer target: the inline Markdown of judgment summaries and AI answers, from any bytes.
// Checks that parsing never crashes or runs away, and that styling only ever removes characters.

#include "markdown/AnswerMarkdown.h"
#include "markdown/InlineMarkdown.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto parsed = InlineMarkdown::parse(text)) {
        if (parsed->plainText().size() > text.size())
            std::abort();
        for (const InlineRun& run : parsed->runs)
            if (run.text.isEmpty())
                std::abort();
    } else if (text.size() <= InlineMarkdown::kMaxLength) {
        std::abort(); // only overlong input may fail
    }
    AnswerMarkdown::render(text);
    return 0;
}
