#include "PdfSourceRules.h"

#include "core/RemoteUrlPolicy.h"

namespace PdfSourceRules {

std::optional<QUrl> usableURL(const LibraryDocument& document, const LocalFilePolicy& files) {
    if (!document.url)
        return std::nullopt;
    const QUrl& url = *document.url;
    if (url.isLocalFile())
        return files.allows(url) ? std::optional(url) : std::nullopt;
    return RemoteUrlPolicy::isAllowed(url) ? std::optional(url) : std::nullopt;
}

Decision decide(const LibraryDocument& document, bool forceDownload, const DocumentCache& cache,
                const LocalFilePolicy& files) {
    const auto url = usableURL(document, files);
    if (!url)
        return {};
    if (url->isLocalFile())
        return {.source = DocumentSource::local(*url)};
    if (!document.fileId)
        return {.source = DocumentSource::remote(*url)};
    if (!forceDownload)
        if (const auto copy = cache.cachedURL(*document.fileId))
            return {.source = DocumentSource::local(*copy)};
    return {.downloadFileId = document.fileId, .downloadURL = *url};
}

} // namespace PdfSourceRules
