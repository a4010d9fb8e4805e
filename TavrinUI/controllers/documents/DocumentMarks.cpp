/*
 * Maps a document's AI status, upload error and offline state to the marks its row draws; each
 * function reads only its arguments and returns a value.
 */
#include "DocumentMarks.h"

namespace DocumentMarks {

std::optional<StatusMark> aiMark(const std::optional<QString>& aiStatus) {
    // Comparisons are exact, so "Completed" or "FAILED" fall through to the sparkles mark.
    if (!aiStatus || *aiStatus == QLatin1String("completed"))
        return std::nullopt;
    if (*aiStatus == QLatin1String("failed"))
        return StatusMark{QStringLiteral("exclamationmark.triangle"), MarkTone::Orange,
                          QStringLiteral("AI processing failed"),
                          QStringLiteral("AI processing failed \u2014 it will retry")};
    return StatusMark{QStringLiteral("sparkles"), MarkTone::Secondary,
                      QStringLiteral("Preparing for AI\u2026"),
                      QStringLiteral("Preparing this document for AI\u2026")};
}

std::optional<StatusMark> uploadMark(const std::optional<QString>& uploadError) {
    if (!uploadError)
        return std::nullopt;
    // The label puts "Not uploaded: " before the reason while the help text is the bare reason; an
    // empty error gives an empty help text, which reads as none.
    return StatusMark{QStringLiteral("exclamationmark.icloud.fill"), MarkTone::Red,
                      QStringLiteral("Not uploaded: ") + *uploadError, *uploadError};
}

OfflineMark offlineMark(bool availableOffline, bool projectSavingOffline) {
    if (availableOffline)
        return OfflineMark::None;
    // Being available offline wins over any save in progress; only a missing file is told apart by
    // whether its project is saving.
    return projectSavingOffline ? OfflineMark::Saving : OfflineMark::NotSaved;
}

StatusMark offlineStatusMark(OfflineMark mark) {
    // Saving has no system image, since its row shows an activity indicator; any other value, None
    // included, gets the orange cloud.
    if (mark == OfflineMark::Saving)
        return StatusMark{QString(), MarkTone::Secondary, QStringLiteral("Saving offline"), QString()};
    return StatusMark{QStringLiteral("icloud.and.arrow.down"), MarkTone::Orange,
                      QStringLiteral("Not saved offline \u2014 needs a connection"), QString()};
}

} // namespace DocumentMarks
