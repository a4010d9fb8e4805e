/*
 * Builds the documents column's menu entries as plain lists of enum values, in display order.
 */
#include "DocumentMenus.h"

namespace DocumentMenus {

QList<DocumentEntry> documentEntries(const LibraryDocument& document,
                                     const std::optional<QUuid>& selectedDocument) {
    QList<DocumentEntry> entries;
    // A refused upload puts the retry entry first, set off by a divider.
    if (document.uploadError)
        entries << DocumentEntry::TryUploadAgain << DocumentEntry::Divider;
    // With no open document neither open entry appears; the row's own document offers a second
    // view, any other document offers to open beside it.
    if (selectedDocument)
        entries << (*selectedDocument == document.id ? DocumentEntry::OpenSecondView
                                                     : DocumentEntry::OpenBesideCurrent)
                << DocumentEntry::Divider;
    // Only documents outside a folder get the delete entry.
    if (!document.folder)
        entries << DocumentEntry::DeleteFile;
    return entries;
}

QList<AddEntry> addEntries(bool linked, bool offlinePending) {
    // Always four entries: import, the case entry by link state, a divider, and the offline entry
    // by whether files are still pending.
    return {AddEntry::ImportPDF, linked ? AddEntry::LinkedSection : AddEntry::LinkCase, AddEntry::Divider,
            offlinePending ? AddEntry::SaveCaseOffline : AddEntry::SavedOffline};
}

} // namespace DocumentMenus
