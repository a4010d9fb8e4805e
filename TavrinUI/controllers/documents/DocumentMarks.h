#pragma once

#include <QString>
#include <optional>

// The colour a status mark is drawn in; the view picks the look's shade of it.
enum class MarkTone { Secondary, Orange, Red };

// A small status pictogram of a document row: its system image, colour, accessibility label and
// help text (empty: none).
struct StatusMark {
    QString systemImage;
    MarkTone tone = MarkTone::Secondary;
    QString accessibilityLabel;
    QString helpText;

    bool operator==(const StatusMark&) const = default;
};

// Whether a document row shows that the document needs a connection.
enum class OfflineMark {
    None,     // readable without a connection
    Saving,   // its project's offline copies are being made: an activity indicator
    NotSaved, // the orange cloud
};

// Which marks a document row carries, from the document's fields and the library's offline state.
// Texts from the backend (the upload error) are used as they are.
namespace DocumentMarks {

// None for no status and for "completed"; the orange triangle for "failed"; "sparkles" for any
// other text, the empty one and other letter cases included.
std::optional<StatusMark> aiMark(const std::optional<QString>& aiStatus);
// The red cloud whenever the upload was refused, also with an empty reason.
std::optional<StatusMark> uploadMark(const std::optional<QString>& uploadError);
OfflineMark offlineMark(bool availableOffline, bool projectSavingOffline);
// The pictogram and label of an offline mark other than None.
StatusMark offlineStatusMark(OfflineMark mark);

} // namespace DocumentMarks
