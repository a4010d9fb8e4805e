#pragma once

#include "LocalFilePolicy.h"
#include "library/DocumentCache.h"
#include "library/LibraryDocument.h"
#include "pdf/DocumentSource.h"

#include <QUrl>
#include <optional>

// What the reading pane shows of a document, decided without waiting; the pane runs the download
// when the decision asks for one.
namespace PdfSourceRules {

struct Decision {
    std::optional<DocumentSource> source; // shown at once (absent: an empty PDF area)
    // A backend file without an offline copy (or "Try again"): download it into the offline folder.
    std::optional<qint64> downloadFileId;
    QUrl downloadURL;

    bool operator==(const Decision&) const = default;
};

// The document's URL when the pane may use it: a file the policy allows, https, or http to a
// loopback address. Any other URL counts as absent.
std::optional<QUrl> usableURL(const LibraryDocument& document, const LocalFilePolicy& files);

// The first rule that applies: a local file is shown; no usable URL shows nothing; a network URL
// without a file id is shown from the network; an existing offline copy is shown unless
// forceDownload; otherwise the file is downloaded.
Decision decide(const LibraryDocument& document, bool forceDownload, const DocumentCache& cache,
                const LocalFilePolicy& files);

} // namespace PdfSourceRules
