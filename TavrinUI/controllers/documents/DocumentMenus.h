#pragma once

#include "library/LibraryDocument.h"

#include <QList>
#include <QUuid>
#include <optional>

// The entries of the documents column's menus, in order, decided without widgets.
namespace DocumentMenus {

enum class DocumentEntry {
    TryUploadAgain,    // "Try Upload Again": the upload was refused
    OpenSecondView,    // "Open Second View": this document is the open one
    OpenBesideCurrent, // "Open Beside Current": another document is open
    DeleteFile,        // "Delete File…"
    Divider,
};

enum class AddEntry {
    ImportPDF,     // "Import PDF"
    LinkedSection, // "Linked: <case>" with "Change case…" and "Unlink case"
    LinkCase,      // "Link a case…"
    Divider,
    SaveCaseOffline, // "Save case offline"
    SavedOffline,    // "Saved offline", disabled
};

// The context menu of a main document; `selectedDocument` is the open one.
QList<DocumentEntry> documentEntries(const LibraryDocument& document,
                                     const std::optional<QUuid>& selectedDocument);
// The add-documents menu of a project.
QList<AddEntry> addEntries(bool linked, bool offlinePending);

} // namespace DocumentMenus
