#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

namespace standin {

class StandinContext;

// How the file route serves a stored file, so that offline copies can be tested.
enum class DownloadMode {
    Normal,
    Slow,       // sent in small chunks with a pause between them (LibraryStore::setSlowDownload)
    FailMidway, // the full length is announced, half is sent, then the connection is dropped
};

// A file the file route serves under its unguessable link key.
struct StoredFile {
    QString key;
    QString owner;
    QString path;
    QByteArray contentType;
    DownloadMode mode = DownloadMode::Normal;
};

// A case of the user's case diary.
struct CaseSeed {
    std::optional<QString> name;
    std::optional<QString> cnr;
    std::optional<QString> caseRef;
    std::optional<QString> caseType;
    std::optional<QString> petitioner;
    std::optional<QString> respondent;
};

// A file of a case. Empty bytes give a generated PDF of pageCount pages.
struct CaseFileSeed {
    std::optional<QString> displayName;
    std::optional<QString> originalFilename;
    std::optional<QString> fileType = QStringLiteral("application/pdf");
    QByteArray bytes;
    int pageCount = 2;
    bool withLink = true;
    DownloadMode downloadMode = DownloadMode::Normal;
    bool refuseDeletion = false;           // DELETE answers 403
    std::optional<QString> refusalMessage; // ... with {"error": message}; none gives an empty body
};

// A court order of a case. Without a link the order is listed with "url": null.
struct OrderSeed {
    std::optional<QString> orderNumber;
    std::optional<QString> orderDate;
    std::optional<QString> judge;
    std::optional<QString> source = QStringLiteral("High Court");
    bool withLink = true;
};

// A space as a client would register it. An empty id gives a new UUID.
struct SpaceSeed {
    QString id;
    std::optional<QString> name;
    std::optional<qint64> folderId;
    std::optional<QString> cnr;
    std::optional<QString> caseRef;
};

// An upload as if a client had sent it. Empty bytes give a generated one-page PDF.
struct UploadSeed {
    QString clientDocId;
    std::optional<QString> title;
    QByteArray bytes;
    bool withLink = true;
    // Fetches that still report "processing"; none takes StandinOptions::processingFetches.
    std::optional<int> processingFetches;
    // The status reported after processing; none gives "completed" for a PDF, else "failed".
    std::optional<QString> finalStatus;
};

// A space as the stand-in holds it.
struct SpaceRecord {
    QString id;
    std::optional<QString> name;
    std::optional<qint64> folderId;
    std::optional<QString> cnr;
    std::optional<QString> caseRef;

    bool operator==(const SpaceRecord&) const = default;
};

// An upload as the stand-in holds it.
struct UploadRecord {
    qint64 id = 0;
    QString spaceId;
    QString clientDocId;
    std::optional<QString> title;
    QByteArray bytes;
    int fetchesLeft = 0;
    QString finalStatus;
};

// One key of a space registration: given or not, and when given, a value or null.
template <typename T> struct GivenField {
    bool given = false;
    std::optional<T> value;
};

struct SpaceUpdate {
    GivenField<QString> name;
    GivenField<qint64> folderId;
    GivenField<QString> cnr;
    GivenField<QString> caseRef;
};

// The library side of the backend: spaces (and spaces deleted on the server), the case diary
// with case files and court orders, uploads and their one-time upload keys, and the stored
// files behind document links. Every operation is scoped by the owner's user id: rows of one
// user are never found through another. Thread-safe through the database lock.
//
// A stored document file with the title the client lists it under.
struct DocumentFile {
    QString title;
    QString path;
};

// A space is linked to a case when its folder id names one of the owner's cases, or else when
// its cnr, or else its case reference, equals that of one of the owner's cases.
class LibraryStore {
public:
    explicit LibraryStore(StandinContext& context);

    // ---- used by the routes ----

    // Creates the space or updates it. Keys that were not given keep their stored value (an
    // explicit null clears it). A space that was deleted on the server is registered anew.
    void registerSpace(const QString& owner, const QString& id, const SpaceUpdate& update);
    std::vector<SpaceRecord> spaces(const QString& owner);
    QStringList deletedSpaces(const QString& owner);
    std::optional<SpaceRecord> space(const QString& owner, const QString& id);
    // Removes the space with its uploads and its change log and lists it under "deleted".
    bool deleteSpace(const QString& owner, const QString& id);

    // The reply of GET ".../documents" in snake_case, or nothing for a space the owner lacks.
    // Each call counts as one fetch for the space's uploads still processing.
    std::optional<QJsonObject> spaceContents(const QString& owner, const QString& id);
    QJsonArray cases(const QString& owner);

    enum class Deletion { Deleted, NotFound, Refused };
    struct CaseFileDeletion {
        Deletion outcome = Deletion::NotFound;
        std::optional<QString> message; // for Refused
    };
    CaseFileDeletion deleteCaseFile(const QString& owner, qint64 fileId);
    bool deleteUploads(const QString& owner, const QString& clientDocId);

    // A one-time upload key for a presigned PUT, valid for an hour of the context's clock.
    QString createUploadSlot(const QString& owner, const QString& spaceId, const QString& docId, qint64 size);
    // The bytes of the owner's stored files and of the uploads presigned and not yet sent.
    qint64 storedBytes(const QString& owner);
    // A live, unused upload key's owner and the size it was presigned for; nothing for any other key.
    struct UploadSlot {
        QString owner;
        qint64 size = 0;
    };
    std::optional<UploadSlot> uploadSlot(const QString& key);
    // Where an upload's bytes are written as they arrive: a new file in the files folder that
    // useUploadSlot files, or the caller removes.
    QString newUploadPath() const;
    enum class SlotUse { Stored, UnknownKey, SizeMismatch };
    // Files the `size` bytes written at `path` (from newUploadPath) under the key's owner; for any
    // other outcome the caller still owns the file.
    SlotUse useUploadSlot(const QString& key, const QString& path, qint64 size);
    // Files the bytes last put for (space, doc) as an upload; nothing when none were put.
    std::optional<qint64> completeUpload(const QString& owner, const QString& spaceId, const QString& docId,
                                         const QString& title);

    // The files of a space the owner has: the linked case's files, then the space's uploads (as the
    // documents list gives them); nothing for a space the owner lacks.
    std::optional<std::vector<DocumentFile>> spaceFiles(const QString& owner, const QString& spaceId);
    // The files of the owner's case with that case number; nothing when the owner has none.
    std::optional<std::vector<DocumentFile>> caseFiles(const QString& owner, const QString& cnr);

    std::optional<StoredFile> storedFile(const QString& key);
    QString fileUrl(const QString& key) const;

    // ---- seeding and inspection for tests and demo data ----

    qint64 createCase(const QString& owner, const CaseSeed& seed);
    std::optional<qint64> findCaseByCnr(const QString& owner, const QString& cnr);
    qint64 addCaseFile(const QString& owner, qint64 caseId, const CaseFileSeed& seed);
    qint64 addOrder(const QString& owner, qint64 caseId, const OrderSeed& seed);
    QString createSpace(const QString& owner, const SpaceSeed& seed); // returns the space id
    qint64 addUpload(const QString& owner, const QString& spaceId, const UploadSeed& seed);
    std::optional<UploadRecord> upload(const QString& owner, const QString& clientDocId);
    // The link of a case file or an order; nothing when it has none or is not the owner's.
    std::optional<QString> caseFileUrl(const QString& owner, qint64 fileId);
    std::optional<QString> orderUrl(const QString& owner, qint64 orderId);

    // Fetches that new uploads report "processing" (default from StandinOptions).
    void setProcessingFetches(int fetches) { m_processingFetches = fetches; }
    // Chunk size and pause of DownloadMode::Slow.
    void setSlowDownload(int chunkBytes, int pauseMs);
    int slowChunkBytes() const { return m_slowChunkBytes; }
    int slowPauseMs() const { return m_slowPauseMs; }

    struct Summary {
        int spaces = 0;
        int cases = 0;
        int caseFiles = 0;
        int orders = 0;
        int uploads = 0;
    };
    Summary summary(const QString& owner);
    void deleteOwner(const QString& owner);

private:
    QString storeFile(const QString& owner, const QByteArray& bytes, const QByteArray& contentType,
                      DownloadMode mode);
    void removeFile(const QString& key);
    std::optional<qint64> linkedCase(const QString& owner, const SpaceRecord& space);

    StandinContext& m_context;
    std::atomic<int> m_processingFetches;
    std::atomic<int> m_slowChunkBytes{4096};
    std::atomic<int> m_slowPauseMs{40};
};

} // namespace standin
