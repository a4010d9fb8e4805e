#include "LibraryStore.h"

#include "PdfMaker.h"
#include "StandinContext.h"
#include "SyncStore.h"
#include "WireText.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace standin {

namespace {

QVariant sqlValue(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}
QVariant sqlValue(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> optionalText(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> optionalNumber(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

QJsonValue jsonValue(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonValue(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<qint64> firstNumber(const std::optional<std::vector<Row>>& rows) {
    if (!rows || rows->empty() || rows->front().empty() || rows->front()[0].isNull())
        return std::nullopt;
    return rows->front()[0].toLongLong();
}

QByteArray contentTypeFor(const std::optional<QString>& fileType) {
    const QString type = fileType.value_or(QStringLiteral("application/pdf")).toLower();
    if (type.contains(u'/'))
        return type.toLatin1();
    if (type.contains(QStringLiteral("pdf")))
        return "application/pdf";
    if (type == QStringLiteral("docx"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    return "application/octet-stream";
}

SpaceRecord spaceFromRow(const Row& row) {
    return SpaceRecord{row[0].toString(), optionalText(row[1]), optionalNumber(row[2]), optionalText(row[3]),
                       optionalText(row[4])};
}

} // namespace

LibraryStore::LibraryStore(StandinContext& context)
    : m_context(context), m_processingFetches(context.options().processingFetches) {
    m_context.db().executeScript(R"(
        CREATE TABLE IF NOT EXISTS spaces (
            owner TEXT NOT NULL, id TEXT NOT NULL, name TEXT, folder_id INTEGER, cnr TEXT, case_ref TEXT,
            PRIMARY KEY (owner, id));
        CREATE TABLE IF NOT EXISTS deleted_spaces (
            owner TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY (owner, id));
        CREATE TABLE IF NOT EXISTS cases (
            id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, name TEXT, cnr TEXT, case_ref TEXT,
            case_type TEXT, petitioner TEXT, respondent TEXT);
        CREATE TABLE IF NOT EXISTS case_files (
            id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, case_id INTEGER NOT NULL,
            display_name TEXT, original_filename TEXT, file_type TEXT, page_count INTEGER, file_key TEXT,
            refuse_deletion INTEGER NOT NULL DEFAULT 0, refusal_message TEXT);
        CREATE TABLE IF NOT EXISTS orders (
            id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, case_id INTEGER NOT NULL,
            order_number TEXT, order_date TEXT, judge TEXT, source TEXT, file_key TEXT);
        CREATE TABLE IF NOT EXISTS uploads (
            id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, space_id TEXT NOT NULL,
            client_doc_id TEXT NOT NULL, title TEXT, file_key TEXT NOT NULL, with_link INTEGER NOT NULL,
            fetches_left INTEGER NOT NULL, final_status TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS upload_slots (
            key_digest TEXT PRIMARY KEY, owner TEXT NOT NULL, space_id TEXT NOT NULL, doc_id TEXT NOT NULL,
            size INTEGER NOT NULL, expires_at INTEGER NOT NULL, file_key TEXT);
        CREATE TABLE IF NOT EXISTS stored_files (
            key TEXT PRIMARY KEY, owner TEXT NOT NULL, path TEXT NOT NULL, content_type TEXT NOT NULL,
            mode INTEGER NOT NULL);
    )");
    // Sizes are kept for the storage limit; a data folder from before has files without one,
    // which count as empty.
    m_context.db().executeScript("ALTER TABLE stored_files ADD COLUMN size INTEGER NOT NULL DEFAULT 0;");
}

// ---- spaces ----

void LibraryStore::registerSpace(const QString& owner, const QString& id, const SpaceUpdate& update) {
    m_context.db().transaction([&](StandinDatabase& db) {
        const auto existing = db.query("SELECT 1 FROM spaces WHERE owner = ?1 AND id = ?2", {owner, id});
        if (existing && !existing->empty()) {
            if (update.name.given)
                db.execute("UPDATE spaces SET name = ?3 WHERE owner = ?1 AND id = ?2",
                           {owner, id, sqlValue(update.name.value)});
            if (update.folderId.given)
                db.execute("UPDATE spaces SET folder_id = ?3 WHERE owner = ?1 AND id = ?2",
                           {owner, id, sqlValue(update.folderId.value)});
            if (update.cnr.given)
                db.execute("UPDATE spaces SET cnr = ?3 WHERE owner = ?1 AND id = ?2",
                           {owner, id, sqlValue(update.cnr.value)});
            if (update.caseRef.given)
                db.execute("UPDATE spaces SET case_ref = ?3 WHERE owner = ?1 AND id = ?2",
                           {owner, id, sqlValue(update.caseRef.value)});
        } else {
            db.execute("INSERT INTO spaces (owner, id, name, folder_id, cnr, case_ref) VALUES (?1, ?2, ?3, "
                       "?4, ?5, ?6)",
                       {owner, id, sqlValue(update.name.value), sqlValue(update.folderId.value),
                        sqlValue(update.cnr.value), sqlValue(update.caseRef.value)});
        }
        db.execute("DELETE FROM deleted_spaces WHERE owner = ?1 AND id = ?2", {owner, id});
    });
}

std::vector<SpaceRecord> LibraryStore::spaces(const QString& owner) {
    std::vector<SpaceRecord> result;
    const auto rows = m_context.db().query(
        "SELECT id, name, folder_id, cnr, case_ref FROM spaces WHERE owner = ?1 ORDER BY rowid", {owner});
    for (const Row& row : rows.value_or(std::vector<Row>{}))
        result.push_back(spaceFromRow(row));
    return result;
}

QStringList LibraryStore::deletedSpaces(const QString& owner) {
    QStringList result;
    const auto rows =
        m_context.db().query("SELECT id FROM deleted_spaces WHERE owner = ?1 ORDER BY rowid", {owner});
    for (const Row& row : rows.value_or(std::vector<Row>{}))
        result << row[0].toString();
    return result;
}

std::optional<SpaceRecord> LibraryStore::space(const QString& owner, const QString& id) {
    const auto rows = m_context.db().query(
        "SELECT id, name, folder_id, cnr, case_ref FROM spaces WHERE owner = ?1 AND id = ?2",
        {owner, id.toUpper()});
    if (!rows || rows->empty())
        return std::nullopt;
    return spaceFromRow(rows->front());
}

bool LibraryStore::deleteSpace(const QString& owner, const QString& id) {
    const QString spaceId = id.toUpper();
    QStringList keys;
    const bool found = m_context.db().transaction([&](StandinDatabase& db) {
        if (db.execute("DELETE FROM spaces WHERE owner = ?1 AND id = ?2", {owner, spaceId}) <= 0)
            return false;
        const auto rows =
            db.query("SELECT file_key FROM uploads WHERE owner = ?1 AND space_id = ?2", {owner, spaceId});
        for (const Row& row : rows.value_or(std::vector<Row>{}))
            keys << row[0].toString();
        db.execute("DELETE FROM uploads WHERE owner = ?1 AND space_id = ?2", {owner, spaceId});
        db.execute("DELETE FROM upload_slots WHERE owner = ?1 AND space_id = ?2", {owner, spaceId});
        db.execute("INSERT INTO deleted_spaces (owner, id) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                   {owner, spaceId});
        return true;
    });
    if (found)
        m_context.sync().deleteSpace(owner, spaceId);
    for (const QString& key : keys)
        removeFile(key);
    return found;
}

std::optional<qint64> LibraryStore::linkedCase(const QString& owner, const SpaceRecord& space) {
    auto& db = m_context.db();
    if (space.folderId)
        if (auto id = firstNumber(
                db.query("SELECT id FROM cases WHERE owner = ?1 AND id = ?2", {owner, *space.folderId})))
            return id;
    if (space.cnr && !space.cnr->isEmpty())
        return firstNumber(db.query("SELECT id FROM cases WHERE owner = ?1 AND cnr = ?2 ORDER BY id LIMIT 1",
                                    {owner, *space.cnr}));
    if (space.caseRef && !space.caseRef->isEmpty())
        return firstNumber(
            db.query("SELECT id FROM cases WHERE owner = ?1 AND case_ref = ?2 ORDER BY id LIMIT 1",
                     {owner, *space.caseRef}));
    return std::nullopt;
}

std::optional<QJsonObject> LibraryStore::spaceContents(const QString& owner, const QString& id) {
    return m_context.db().transaction([&](StandinDatabase& db) -> std::optional<QJsonObject> {
        const auto found = space(owner, id);
        if (!found)
            return std::nullopt;
        QJsonArray documents;
        QJsonArray orders;
        if (const auto caseId = linkedCase(owner, *found)) {
            const auto files =
                db.query("SELECT id, display_name, original_filename, file_type, page_count, file_key "
                         "FROM case_files WHERE owner = ?1 AND case_id = ?2 ORDER BY id",
                         {owner, *caseId});
            for (const Row& row : files.value_or(std::vector<Row>{})) {
                const auto key = optionalText(row[5]);
                documents.append(QJsonObject{
                    {QStringLiteral("id"), row[0].toLongLong()},
                    {QStringLiteral("display_name"), jsonValue(optionalText(row[1]))},
                    {QStringLiteral("original_filename"), jsonValue(optionalText(row[2]))},
                    {QStringLiteral("s3_url"),
                     key ? QJsonValue(fileUrl(*key)) : QJsonValue(QJsonValue::Null)},
                    {QStringLiteral("page_count"), jsonValue(optionalNumber(row[4]))},
                    {QStringLiteral("file_type"), jsonValue(optionalText(row[3]))},
                });
            }
            const auto rows =
                db.query("SELECT id, source, order_number, order_date, judge, file_key FROM orders "
                         "WHERE owner = ?1 AND case_id = ?2 ORDER BY id",
                         {owner, *caseId});
            for (const Row& row : rows.value_or(std::vector<Row>{})) {
                const auto key = optionalText(row[5]);
                orders.append(QJsonObject{
                    {QStringLiteral("id"), row[0].toLongLong()},
                    {QStringLiteral("source"), jsonValue(optionalText(row[1]))},
                    {QStringLiteral("order_number"), jsonValue(optionalText(row[2]))},
                    {QStringLiteral("order_date"), jsonValue(optionalText(row[3]))},
                    {QStringLiteral("judge"), jsonValue(optionalText(row[4]))},
                    {QStringLiteral("url"), key ? QJsonValue(fileUrl(*key)) : QJsonValue(QJsonValue::Null)},
                });
            }
        }
        QJsonArray uploads;
        const auto rows =
            db.query("SELECT id, client_doc_id, title, file_key, with_link, fetches_left, final_status "
                     "FROM uploads WHERE owner = ?1 AND space_id = ?2 ORDER BY id",
                     {owner, found->id});
        for (const Row& row : rows.value_or(std::vector<Row>{})) {
            const int fetchesLeft = row[5].toInt();
            QString status = row[6].toString();
            if (fetchesLeft > 0) {
                status = QStringLiteral("processing");
                db.execute("UPDATE uploads SET fetches_left = fetches_left - 1 WHERE id = ?1", {row[0]});
            }
            uploads.append(QJsonObject{
                {QStringLiteral("id"), row[0].toLongLong()},
                {QStringLiteral("client_doc_id"), row[1].toString()},
                {QStringLiteral("title"), jsonValue(optionalText(row[2]))},
                {QStringLiteral("s3_url"),
                 row[4].toBool() ? QJsonValue(fileUrl(row[3].toString())) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("processing_status"), status},
            });
        }
        return QJsonObject{{QStringLiteral("success"), true},
                           {QStringLiteral("documents"), documents},
                           {QStringLiteral("uploads"), uploads},
                           {QStringLiteral("orders"), orders}};
    });
}

namespace {

// The stored files behind case_files rows (display name, original name, file key).
std::vector<DocumentFile> caseDocumentFiles(StandinDatabase& db, const QString& owner, qint64 caseId) {
    std::vector<DocumentFile> files;
    const auto rows = db.query("SELECT f.display_name, f.original_filename, s.path FROM case_files f "
                               "JOIN stored_files s ON s.key = f.file_key "
                               "WHERE f.owner = ?1 AND f.case_id = ?2 ORDER BY f.id",
                               {owner, caseId});
    for (const Row& row : rows.value_or(std::vector<Row>{}))
        files.push_back(
            {optionalText(row[0]).value_or(optionalText(row[1]).value_or(QStringLiteral("Document"))),
             row[2].toString()});
    return files;
}

} // namespace

std::optional<std::vector<DocumentFile>> LibraryStore::spaceFiles(const QString& owner,
                                                                  const QString& spaceId) {
    return m_context.db().transaction([&](StandinDatabase& db) -> std::optional<std::vector<DocumentFile>> {
        const auto found = space(owner, spaceId);
        if (!found)
            return std::nullopt;
        std::vector<DocumentFile> files;
        if (const auto caseId = linkedCase(owner, *found))
            files = caseDocumentFiles(db, owner, *caseId);
        const auto rows =
            db.query("SELECT u.title, s.path FROM uploads u JOIN stored_files s ON s.key = u.file_key "
                     "WHERE u.owner = ?1 AND u.space_id = ?2 ORDER BY u.id",
                     {owner, found->id});
        for (const Row& row : rows.value_or(std::vector<Row>{}))
            files.push_back({optionalText(row[0]).value_or(QStringLiteral("Document")), row[1].toString()});
        return files;
    });
}

std::optional<std::vector<DocumentFile>> LibraryStore::caseFiles(const QString& owner, const QString& cnr) {
    return m_context.db().transaction([&](StandinDatabase& db) -> std::optional<std::vector<DocumentFile>> {
        const auto caseId = findCaseByCnr(owner, cnr);
        if (!caseId)
            return std::nullopt;
        return caseDocumentFiles(db, owner, *caseId);
    });
}

QJsonArray LibraryStore::cases(const QString& owner) {
    QJsonArray result;
    const auto rows = m_context.db().query("SELECT c.id, c.name, c.cnr, c.case_ref, c.case_type, "
                                           "(SELECT COUNT(*) FROM case_files f WHERE f.owner = c.owner AND "
                                           "f.case_id = c.id), c.petitioner, c.respondent "
                                           "FROM cases c WHERE c.owner = ?1 ORDER BY c.id",
                                           {owner});
    for (const Row& row : rows.value_or(std::vector<Row>{}))
        result.append(QJsonObject{
            {QStringLiteral("id"), row[0].toLongLong()},
            {QStringLiteral("name"), jsonValue(optionalText(row[1]))},
            {QStringLiteral("cnr"), jsonValue(optionalText(row[2]))},
            {QStringLiteral("case_ref"), jsonValue(optionalText(row[3]))},
            {QStringLiteral("case_type"), jsonValue(optionalText(row[4]))},
            {QStringLiteral("file_count"), row[5].toLongLong()},
            {QStringLiteral("petitioner"), jsonValue(optionalText(row[6]))},
            {QStringLiteral("respondent"), jsonValue(optionalText(row[7]))},
        });
    return result;
}

LibraryStore::CaseFileDeletion LibraryStore::deleteCaseFile(const QString& owner, qint64 fileId) {
    std::optional<QString> key;
    const auto outcome = m_context.db().transaction([&](StandinDatabase& db) -> CaseFileDeletion {
        const auto rows = db.query(
            "SELECT file_key, refuse_deletion, refusal_message FROM case_files WHERE owner = ?1 AND id = ?2",
            {owner, fileId});
        if (!rows || rows->empty())
            return {Deletion::NotFound, std::nullopt};
        const Row& row = rows->front();
        if (row[1].toBool())
            return {Deletion::Refused, optionalText(row[2])};
        key = optionalText(row[0]);
        db.execute("DELETE FROM case_files WHERE owner = ?1 AND id = ?2", {owner, fileId});
        return {Deletion::Deleted, std::nullopt};
    });
    if (key)
        removeFile(*key);
    return outcome;
}

bool LibraryStore::deleteUploads(const QString& owner, const QString& clientDocId) {
    QStringList keys;
    m_context.db().transaction([&](StandinDatabase& db) {
        const auto rows = db.query("SELECT file_key FROM uploads WHERE owner = ?1 AND client_doc_id = ?2",
                                   {owner, clientDocId});
        for (const Row& row : rows.value_or(std::vector<Row>{}))
            keys << row[0].toString();
        db.execute("DELETE FROM uploads WHERE owner = ?1 AND client_doc_id = ?2", {owner, clientDocId});
    });
    for (const QString& key : keys)
        removeFile(key);
    return !keys.isEmpty();
}

// ---- uploads ----

QString LibraryStore::createUploadSlot(const QString& owner, const QString& spaceId, const QString& docId,
                                       qint64 size) {
    const QString key = wire::randomKey();
    m_context.db().execute("INSERT INTO upload_slots (key_digest, owner, space_id, doc_id, size, expires_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           {wire::keyDigest(key), owner, spaceId, docId, size,
                            m_context.now().addSecs(3600).toSecsSinceEpoch()});
    return key;
}

qint64 LibraryStore::storedBytes(const QString& owner) {
    const auto files = m_context.db().query("SELECT TOTAL(size) FROM stored_files WHERE owner = ?1", {owner});
    const auto slots = m_context.db().query(
        "SELECT TOTAL(size) FROM upload_slots WHERE owner = ?1 AND file_key IS NULL AND expires_at >= ?2",
        {owner, m_context.now().toSecsSinceEpoch()});
    auto total = [](const std::optional<std::vector<Row>>& rows) {
        return rows && !rows->empty() ? qint64(rows->front()[0].toDouble()) : 0;
    };
    return total(files) + total(slots);
}

std::optional<LibraryStore::UploadSlot> LibraryStore::uploadSlot(const QString& key) {
    const auto rows = m_context.db().query("SELECT owner, size FROM upload_slots WHERE key_digest = ?1 AND "
                                           "file_key IS NULL AND expires_at >= ?2",
                                           {wire::keyDigest(key), m_context.now().toSecsSinceEpoch()});
    if (!rows || rows->empty())
        return std::nullopt;
    return UploadSlot{rows->front()[0].toString(), rows->front()[1].toLongLong()};
}

QString LibraryStore::newUploadPath() const {
    return QDir(m_context.filesDir()).filePath(wire::randomKey(16) + QStringLiteral(".bin"));
}

LibraryStore::SlotUse LibraryStore::useUploadSlot(const QString& key, const QString& path, qint64 size) {
    const QString digest = wire::keyDigest(key);
    const auto rows = m_context.db().query(
        "SELECT owner, size, expires_at, file_key FROM upload_slots WHERE key_digest = ?1", {digest});
    if (!rows || rows->empty())
        return SlotUse::UnknownKey;
    const Row& row = rows->front();
    if (!row[3].isNull() || row[2].toLongLong() < m_context.now().toSecsSinceEpoch())
        return SlotUse::UnknownKey;
    if (row[1].toLongLong() != size)
        return SlotUse::SizeMismatch;
    const QString fileKey = wire::randomKey();
    m_context.db().execute(
        "INSERT INTO stored_files (key, owner, path, content_type, mode, size) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6)",
        {fileKey, row[0].toString(), path, QStringLiteral("application/pdf"), int(DownloadMode::Normal),
         size});
    // Only the first of two racing PUTs of one key may file its bytes.
    const qint64 changed = m_context.db().execute(
        "UPDATE upload_slots SET file_key = ?2 WHERE key_digest = ?1 AND file_key IS NULL",
        {digest, fileKey});
    if (changed <= 0) {
        m_context.db().execute("DELETE FROM stored_files WHERE key = ?1", {fileKey});
        return SlotUse::UnknownKey;
    }
    return SlotUse::Stored;
}

std::optional<qint64> LibraryStore::completeUpload(const QString& owner, const QString& spaceId,
                                                   const QString& docId, const QString& title) {
    QString replacedKey;
    const auto id = m_context.db().transaction([&](StandinDatabase& db) -> std::optional<qint64> {
        const auto slots =
            db.query("SELECT key_digest, file_key FROM upload_slots WHERE owner = ?1 AND space_id = ?2 "
                     "AND doc_id = ?3 AND file_key IS NOT NULL ORDER BY rowid DESC LIMIT 1",
                     {owner, spaceId, docId});
        if (!slots || slots->empty())
            return std::nullopt;
        const QString fileKey = slots->front()[1].toString();
        db.execute("DELETE FROM upload_slots WHERE key_digest = ?1", {slots->front()[0]});
        const auto stored = storedFile(fileKey);
        QFile file(stored ? stored->path : QString());
        const bool isPdf = stored && file.open(QIODevice::ReadOnly) && file.read(4) == "%PDF";
        const QString finalStatus = isPdf ? QStringLiteral("completed") : QStringLiteral("failed");
        const int fetches = std::max(0, m_processingFetches.load());
        const auto existing = db.query(
            "SELECT id, file_key FROM uploads WHERE owner = ?1 AND space_id = ?2 AND client_doc_id = ?3",
            {owner, spaceId, docId});
        if (existing && !existing->empty()) {
            replacedKey = existing->front()[1].toString();
            db.execute("UPDATE uploads SET title = ?2, file_key = ?3, with_link = 1, fetches_left = ?4, "
                       "final_status = ?5 WHERE id = ?1",
                       {existing->front()[0], title, fileKey, fetches, finalStatus});
            return existing->front()[0].toLongLong();
        }
        return firstNumber(
            db.query("INSERT INTO uploads (owner, space_id, client_doc_id, title, file_key, with_link, "
                     "fetches_left, final_status) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7) RETURNING id",
                     {owner, spaceId, docId, title, fileKey, fetches, finalStatus}));
    });
    if (!replacedKey.isEmpty())
        removeFile(replacedKey);
    return id;
}

// ---- stored files ----

QString LibraryStore::storeFile(const QString& owner, const QByteArray& bytes, const QByteArray& contentType,
                                DownloadMode mode) {
    const QString key = wire::randomKey();
    const QString path = QDir(m_context.filesDir()).filePath(wire::randomKey(16) + QStringLiteral(".bin"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        if (file.commit())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    m_context.db().execute(
        "INSERT INTO stored_files (key, owner, path, content_type, mode, size) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6)",
        {key, owner, path, QString::fromLatin1(contentType), int(mode), qint64(bytes.size())});
    return key;
}

void LibraryStore::removeFile(const QString& key) {
    if (const auto file = storedFile(key)) {
        QFile::remove(file->path);
        m_context.db().execute("DELETE FROM stored_files WHERE key = ?1", {key});
    }
}

std::optional<StoredFile> LibraryStore::storedFile(const QString& key) {
    const auto rows = m_context.db().query(
        "SELECT owner, path, content_type, mode FROM stored_files WHERE key = ?1", {key});
    if (!rows || rows->empty())
        return std::nullopt;
    const Row& row = rows->front();
    return StoredFile{key, row[0].toString(), row[1].toString(), row[2].toString().toLatin1(),
                      DownloadMode(row[3].toInt())};
}

QString LibraryStore::fileUrl(const QString& key) const {
    return m_context.origin() + QStringLiteral("/files/") + key;
}

// ---- seeding and inspection ----

qint64 LibraryStore::createCase(const QString& owner, const CaseSeed& seed) {
    return firstNumber(
               m_context.db().query(
                   "INSERT INTO cases (owner, name, cnr, case_ref, case_type, petitioner, respondent) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
                   {owner, sqlValue(seed.name), sqlValue(seed.cnr), sqlValue(seed.caseRef),
                    sqlValue(seed.caseType), sqlValue(seed.petitioner), sqlValue(seed.respondent)}))
        .value_or(0);
}

std::optional<qint64> LibraryStore::findCaseByCnr(const QString& owner, const QString& cnr) {
    return firstNumber(m_context.db().query(
        "SELECT id FROM cases WHERE owner = ?1 AND cnr = ?2 ORDER BY id LIMIT 1", {owner, cnr}));
}

qint64 LibraryStore::addCaseFile(const QString& owner, qint64 caseId, const CaseFileSeed& seed) {
    std::optional<QString> key;
    if (seed.withLink) {
        const QString title =
            seed.displayName.value_or(seed.originalFilename.value_or(QStringLiteral("Document")));
        const QByteArray bytes = seed.bytes.isEmpty() ? makeSamplePdf(title, seed.pageCount) : seed.bytes;
        key = storeFile(owner, bytes, contentTypeFor(seed.fileType), seed.downloadMode);
    }
    return firstNumber(
               m_context.db().query(
                   "INSERT INTO case_files (owner, case_id, display_name, original_filename, file_type, "
                   "page_count, file_key, refuse_deletion, refusal_message) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) RETURNING id",
                   {owner, caseId, sqlValue(seed.displayName), sqlValue(seed.originalFilename),
                    sqlValue(seed.fileType), seed.pageCount, sqlValue(key), seed.refuseDeletion,
                    sqlValue(seed.refusalMessage)}))
        .value_or(0);
}

qint64 LibraryStore::addOrder(const QString& owner, qint64 caseId, const OrderSeed& seed) {
    std::optional<QString> key;
    if (seed.withLink) {
        QStringList lines;
        if (seed.source)
            lines << seed.source->toUpper();
        if (seed.orderNumber)
            lines << QStringLiteral("Order No. ") + *seed.orderNumber;
        if (seed.orderDate)
            lines << QStringLiteral("Date: ") + *seed.orderDate;
        if (seed.judge)
            lines << QStringLiteral("Coram: ") + *seed.judge;
        lines << QStringLiteral("1. Heard the learned counsel for the parties.")
              << QStringLiteral(
                     "2. Reply, if any, to be filed within two weeks from today, with an advance copy to the "
                     "other side. Rejoinder, if any, within one week thereafter.")
              << QStringLiteral("3. Interim relief granted earlier to continue till the next date.")
              << QStringLiteral("4. Stand over to a date after four weeks.");
        key = storeFile(owner, makePdf(QStringLiteral("ORDER"), lines), "application/pdf",
                        DownloadMode::Normal);
    }
    return firstNumber(
               m_context.db().query(
                   "INSERT INTO orders (owner, case_id, order_number, order_date, judge, source, file_key) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
                   {owner, caseId, sqlValue(seed.orderNumber), sqlValue(seed.orderDate), sqlValue(seed.judge),
                    sqlValue(seed.source), sqlValue(key)}))
        .value_or(0);
}

QString LibraryStore::createSpace(const QString& owner, const SpaceSeed& seed) {
    const QString id =
        seed.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : seed.id.toUpper();
    registerSpace(
        owner, id,
        SpaceUpdate{{true, seed.name}, {true, seed.folderId}, {true, seed.cnr}, {true, seed.caseRef}});
    return id;
}

qint64 LibraryStore::addUpload(const QString& owner, const QString& spaceId, const UploadSeed& seed) {
    const QByteArray bytes =
        seed.bytes.isEmpty() ? makeSamplePdf(seed.title.value_or(QStringLiteral("Upload")), 1) : seed.bytes;
    const QString key = storeFile(owner, bytes, "application/pdf", DownloadMode::Normal);
    const QString finalStatus = seed.finalStatus.value_or(
        bytes.startsWith("%PDF") ? QStringLiteral("completed") : QStringLiteral("failed"));
    return firstNumber(
               m_context.db().query(
                   "INSERT INTO uploads (owner, space_id, client_doc_id, title, file_key, with_link, "
                   "fetches_left, final_status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id",
                   {owner, spaceId.toUpper(), seed.clientDocId.toUpper(), sqlValue(seed.title), key,
                    seed.withLink, seed.processingFetches.value_or(m_processingFetches.load()), finalStatus}))
        .value_or(0);
}

std::optional<UploadRecord> LibraryStore::upload(const QString& owner, const QString& clientDocId) {
    const auto rows = m_context.db().query(
        "SELECT id, space_id, client_doc_id, title, file_key, fetches_left, final_status FROM uploads "
        "WHERE owner = ?1 AND client_doc_id = ?2 ORDER BY id DESC LIMIT 1",
        {owner, clientDocId.toUpper()});
    if (!rows || rows->empty())
        return std::nullopt;
    const Row& row = rows->front();
    UploadRecord record{row[0].toLongLong(), row[1].toString(), row[2].toString(), optionalText(row[3]), {},
                        row[5].toInt(),      row[6].toString()};
    if (const auto file = storedFile(row[4].toString())) {
        QFile stored(file->path);
        if (stored.open(QIODevice::ReadOnly))
            record.bytes = stored.readAll();
    }
    return record;
}

std::optional<QString> LibraryStore::caseFileUrl(const QString& owner, qint64 fileId) {
    const auto rows =
        m_context.db().query("SELECT file_key FROM case_files WHERE owner = ?1 AND id = ?2", {owner, fileId});
    if (!rows || rows->empty() || rows->front()[0].isNull())
        return std::nullopt;
    return fileUrl(rows->front()[0].toString());
}

std::optional<QString> LibraryStore::orderUrl(const QString& owner, qint64 orderId) {
    const auto rows =
        m_context.db().query("SELECT file_key FROM orders WHERE owner = ?1 AND id = ?2", {owner, orderId});
    if (!rows || rows->empty() || rows->front()[0].isNull())
        return std::nullopt;
    return fileUrl(rows->front()[0].toString());
}

void LibraryStore::setSlowDownload(int chunkBytes, int pauseMs) {
    m_slowChunkBytes = std::max(1, chunkBytes);
    m_slowPauseMs = std::max(0, pauseMs);
}

LibraryStore::Summary LibraryStore::summary(const QString& owner) {
    auto count = [&](const char* sql) {
        return int(firstNumber(m_context.db().query(sql, {owner})).value_or(0));
    };
    Summary s;
    s.spaces = count("SELECT COUNT(*) FROM spaces WHERE owner = ?1");
    s.cases = count("SELECT COUNT(*) FROM cases WHERE owner = ?1");
    s.caseFiles = count("SELECT COUNT(*) FROM case_files WHERE owner = ?1");
    s.orders = count("SELECT COUNT(*) FROM orders WHERE owner = ?1");
    s.uploads = count("SELECT COUNT(*) FROM uploads WHERE owner = ?1");
    return s;
}

void LibraryStore::deleteOwner(const QString& owner) {
    QStringList paths;
    m_context.db().transaction([&](StandinDatabase& db) {
        const auto rows = db.query("SELECT path FROM stored_files WHERE owner = ?1", {owner});
        for (const Row& row : rows.value_or(std::vector<Row>{}))
            paths << row[0].toString();
        for (const char* sql :
             {"DELETE FROM stored_files WHERE owner = ?1", "DELETE FROM spaces WHERE owner = ?1",
              "DELETE FROM deleted_spaces WHERE owner = ?1", "DELETE FROM cases WHERE owner = ?1",
              "DELETE FROM case_files WHERE owner = ?1", "DELETE FROM orders WHERE owner = ?1",
              "DELETE FROM uploads WHERE owner = ?1", "DELETE FROM upload_slots WHERE owner = ?1"})
            db.execute(sql, {owner});
    });
    for (const QString& path : paths)
        QFile::remove(path);
}

} // namespace standin
