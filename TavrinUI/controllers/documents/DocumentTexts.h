#pragma once

#include "library/LibraryDocument.h"

#include <QString>
#include <optional>

// Texts of the documents column that are built from data. Each is filled by one arg() call, whose
// inserted text is never scanned again, so a title holding "%1" stays as it is.
namespace DocumentTexts {

// The message of the file-deletion confirmation: what deleting this document removes, by where it
// lives (a file of the linked case record, a file only on this device, or an upload).
QString deletionMessage(const std::optional<LibraryDocument>& candidate);
// Delete “<title>”?
QString deletionTitle(const QString& title);
// Tap + to add a PDF to “<title>”.
QString noDocumentsDescription(const QString& projectTitle);
// Saving 3 of 12 for offline…
QString offlineProgress(qint64 completed, qint64 total);
// The add-documents menu's section over the linked case's actions: "Linked: " and the case number.
QString linkedSection(const QString& cnr);
// A bookmark's title, or "Bookmark" when it has none.
QString bookmarkTitle(const std::optional<QString>& text);
// "p.3" for page index 2.
QString pageLabel(qint64 pageIndex);
// A menu entry's text shown as it is: "&" would otherwise mark the next letter as a shortcut.
QString menuText(const QString& text);

} // namespace DocumentTexts
