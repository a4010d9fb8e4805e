#pragma once

#include "BackgroundSaveFile.h"
#include "core/Result.h"
#include "pdf/DocumentDownload.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

// The offline folder "offline" in Documents, shared by every account of the device, and the copies
// of backend files in it: one "case-file-<file id>.pdf" per file id (negative ids keep their sign).
// Keeps no state beyond the folder it was made for; cheap to copy.
class DocumentCache {
public:
    // Why a download failed.
    struct Error {
        enum class Kind {
            BadResponse, // the reply's status lies outside 200-299 (status holds it)
            NoDirectory, // there is no Documents folder
            RefusedURL,  // the link, or a redirect, is neither https nor http to a loopback address
            TooLarge,    // the body exceeds the cache's download limit
            Network,     // the transfer failed (description holds the system's text)
            File,        // the copy could not be written or put into place
        };
        Kind kind = Kind::Network;
        int status = 0;
        QString description;
        // For a failed transfer, the network's own reason (whether a server answered at all).
        QNetworkReply::NetworkError network = QNetworkReply::NoError;

        bool operator==(const Error&) const = default;
    };

    // documentsDirectory: the user's Documents folder, or nothing when there is none. A download
    // whose body exceeds maxDownloadBytes fails. `write` hands a chunk to the copy being written
    // (QFileDevice::write unless a test sets otherwise).
    explicit DocumentCache(std::optional<QString> documentsDirectory,
                           qint64 maxDownloadBytes = DocumentDownload::maxBytes,
                           BackgroundSaveFile::ChunkWrite write = {});

    // The offline folder, created with its parents on every call (a failure is ignored); nothing
    // without a Documents folder.
    std::optional<QString> directory() const;
    // Where the copy of fileId lives, whether or not it exists.
    std::optional<QUrl> fileURL(qint64 fileId) const;
    // The copy of fileId when it exists.
    std::optional<QUrl> cachedURL(qint64 fileId) const;
    // The file ids whose copies are in the folder.
    QSet<qint64> cachedFileIds() const;

    // Copies url to the offline folder and returns the copy. An existing copy is returned without
    // any request. The request follows DocumentDownload's policy (anonymous, redirects checked,
    // size capped); the body streams into a temporary file beside the copy, written on the pool,
    // which is renamed into place only when the whole body has arrived, so a failed download never
    // leaves a partial file.
    QCoro::Task<Result<QUrl, Error>> download(qint64 fileId, QUrl url, QNetworkAccessManager& network) const;

    // Reads "case-file-<id>.pdf" back to its id: an optional sign and decimal digits, no overflow.
    static std::optional<qint64> fileIdFromName(const QString& name);

private:
    std::optional<QString> m_documentsDirectory;
    qint64 m_maxDownloadBytes;
    BackgroundSaveFile::ChunkWrite m_write;
};
