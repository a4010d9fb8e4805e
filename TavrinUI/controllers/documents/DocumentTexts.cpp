/*
 * Builds the documents column's user-facing strings from data: the deletion message picks one of
 * three fixed texts by where the file lives, and the rest fill one template or join a prefix to a
 * value.
 */
#include "DocumentTexts.h"

#include "text/MnemonicText.h"

namespace DocumentTexts {

QString deletionMessage(const std::optional<LibraryDocument>& candidate) {
    // No candidate, as when no confirmation is pending, gives an empty message.
    if (!candidate)
        return QString();
    const std::optional<qint64>& fileId = candidate->fileId;
    // A positive file id marks a file of the linked case record, whose deletion reaches every
    // client.
    if (fileId && *fileId > 0)
        return QStringLiteral(
            "This file belongs to your Dorvale case record. Deleting it removes it from Documents "
            "everywhere \u2014 this app, the web app and Android \u2014 not just from this "
            "project. Dorvale keeps it recoverable for 30 days. Your notes and comments on it "
            "are kept.");
    // Never uploaded and with no or a zero file id: the only copy is local. A negative id, or an
    // uploaded file without a positive id, falls to the last message.
    if (!candidate->uploaded && (!fileId || *fileId == 0))
        return QStringLiteral(
            "Removes this file from this device. It was never uploaded, so there is no other "
            "copy. Your notes and comments on it are kept.");
    return QStringLiteral(
        "Removes this file from the project on all your devices, including its AI knowledge. "
        "Your notes and comments on it are kept.");
}

QString deletionTitle(const QString& title) {
    // The title Brief.pdf gives "Delete “Brief.pdf”?".
    return QStringLiteral("Delete \u201C%1\u201D?").arg(title);
}

QString noDocumentsDescription(const QString& projectTitle) {
    return QStringLiteral("Click + to add a PDF to \u201C%1\u201D.").arg(projectTitle);
}

QString offlineProgress(qint64 completed, qint64 total) {
    // Both numbers go into one two-argument arg() call, so each lands in its own placeholder: (3,
    // 12) gives "Saving 3 of 12 for offline…".
    return QStringLiteral("Saving %1 of %2 for offline\u2026")
        .arg(QString::number(completed), QString::number(total));
}

QString linkedSection(const QString& cnr) {
    return QStringLiteral("Linked: ") + cnr;
}

QString bookmarkTitle(const std::optional<QString>& text) {
    // Only an absent text becomes "Bookmark"; an empty one is kept empty.
    return text ? *text : QStringLiteral("Bookmark");
}

QString pageLabel(qint64 pageIndex) {
    // Page indices count from zero, so index 0 shows as "p.1".
    return QStringLiteral("p.") + QString::number(pageIndex + 1);
}

QString menuText(const QString& text) {
    return MnemonicText::escaped(text);
}

} // namespace DocumentTexts
