#include "LibraryFile.h"

#include "core/RegularFile.h"
#include "core/RemoteUrlPolicy.h"
#include "sync/api/UuidText.h"
#include "sync/workspace/JsonTextBoms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace LibraryFile {

namespace {

const QString kLegacyLibrary = QStringLiteral("tavrin-library.json");
const QString kSnapshotPrefix = QStringLiteral("tavrin-ws-");

QString cleanDocuments(const QString& documents) {
    QString path = QDir::cleanPath(documents);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// One JSON object written with its keys in the order they are added.
class OrderedObject {
public:
    void add(const char* key, const QJsonValue& value) {
        if (!m_text.isEmpty())
            m_text += ',';
        m_text += scalar(QJsonValue(QLatin1String(key))) + ':' + scalar(value);
    }
    void addRaw(const char* key, const QByteArray& json) {
        if (!m_text.isEmpty())
            m_text += ',';
        m_text += scalar(QJsonValue(QLatin1String(key))) + ':' + json;
    }
    QByteArray text() const { return '{' + m_text + '}'; }

    static QByteArray scalar(const QJsonValue& value) {
        QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }

private:
    QByteArray m_text;
};

QByteArray encodeDocument(const StoredDocument& d) {
    OrderedObject o;
    o.add("id", UuidText::upper(d.id));
    o.add("title", d.title);
    if (d.path)
        o.add("path", *d.path);
    if (d.fileId)
        o.add("fileId", QJsonValue(*d.fileId));
    if (d.remoteURL)
        o.add("remoteURL", *d.remoteURL);
    if (d.uploaded)
        o.add("uploaded", *d.uploaded);
    return o.text();
}

QByteArray encodeProject(const StoredProject& p) {
    OrderedObject o;
    o.add("id", UuidText::upper(p.id));
    o.add("title", p.title);
    QByteArray documents = "[";
    for (int i = 0; i < p.documents.size(); ++i) {
        if (i > 0)
            documents += ',';
        documents += encodeDocument(p.documents[i]);
    }
    o.addRaw("documents", documents + ']');
    if (p.syncEnabled)
        o.add("syncEnabled", *p.syncEnabled);
    if (p.cnr)
        o.add("cnr", *p.cnr);
    return o.text();
}

// Strict readers of one key: a wrong type fails; null and a missing key are "absent".
struct Reader {
    const QJsonObject& object;
    QString where;
    QString error;

    bool fail(const QString& key, const QString& what) {
        if (error.isEmpty())
            error = QStringLiteral("%1: \"%2\" %3").arg(where, key, what);
        return false;
    }
    bool present(const QString& key) const { return object.contains(key) && !object.value(key).isNull(); }
    QString requiredString(const QString& key) {
        if (!present(key)) {
            fail(key, QStringLiteral("is missing"));
            return {};
        }
        if (!object.value(key).isString()) {
            fail(key, QStringLiteral("is not text"));
            return {};
        }
        return object.value(key).toString();
    }
    QUuid requiredUuid(const QString& key) {
        const QString text = requiredString(key);
        if (!error.isEmpty())
            return {};
        const auto id = UuidText::parse(text);
        if (!id) {
            fail(key, QStringLiteral("is not a UUID"));
            return {};
        }
        return *id;
    }
    std::optional<QString> optionalString(const QString& key) {
        if (!present(key))
            return std::nullopt;
        if (!object.value(key).isString()) {
            fail(key, QStringLiteral("is not text"));
            return std::nullopt;
        }
        return object.value(key).toString();
    }
    std::optional<bool> optionalBool(const QString& key) {
        if (!present(key))
            return std::nullopt;
        if (!object.value(key).isBool()) {
            fail(key, QStringLiteral("is not a Boolean"));
            return std::nullopt;
        }
        return object.value(key).toBool();
    }
    std::optional<qint64> optionalInt64(const QString& key) {
        if (!present(key))
            return std::nullopt;
        const QJsonValue value = object.value(key);
        // toInteger() gives its default for a number with a fraction or out of range.
        if (!value.isDouble() || value.toInteger(0) != value.toInteger(1)) {
            fail(key, QStringLiteral("is not a 64-bit integer"));
            return std::nullopt;
        }
        return value.toInteger();
    }
    QJsonArray requiredArray(const QString& key) {
        if (!present(key)) {
            fail(key, QStringLiteral("is missing"));
            return {};
        }
        if (!object.value(key).isArray()) {
            fail(key, QStringLiteral("is not an array"));
            return {};
        }
        return object.value(key).toArray();
    }
};

Result<StoredDocument, QString> decodeDocument(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        return where + QStringLiteral(" is not an object");
    const QJsonObject object = value.toObject();
    Reader r{object, where, {}};
    StoredDocument d;
    d.id = r.requiredUuid(QStringLiteral("id"));
    d.title = r.requiredString(QStringLiteral("title"));
    d.path = r.optionalString(QStringLiteral("path"));
    d.fileId = r.optionalInt64(QStringLiteral("fileId"));
    d.remoteURL = r.optionalString(QStringLiteral("remoteURL"));
    d.uploaded = r.optionalBool(QStringLiteral("uploaded"));
    if (!r.error.isEmpty())
        return r.error;
    return d;
}

Result<StoredProject, QString> decodeProject(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        return where + QStringLiteral(" is not an object");
    const QJsonObject object = value.toObject();
    Reader r{object, where, {}};
    StoredProject p;
    p.id = r.requiredUuid(QStringLiteral("id"));
    p.title = r.requiredString(QStringLiteral("title"));
    const QJsonArray documents = r.requiredArray(QStringLiteral("documents"));
    p.syncEnabled = r.optionalBool(QStringLiteral("syncEnabled"));
    p.cnr = r.optionalString(QStringLiteral("cnr"));
    if (!r.error.isEmpty())
        return r.error;
    for (int i = 0; i < documents.size(); ++i) {
        auto document = decodeDocument(documents[i], where + QStringLiteral(".documents[%1]").arg(i));
        if (!document)
            return document.error();
        p.documents.append(document.value());
    }
    return p;
}

} // namespace

QString accountKey(const std::optional<QString>& userId) {
    QString key = userId.value_or(QStringLiteral("local"));
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

std::optional<QString> libraryPath(const std::optional<QString>& documents, const QString& key) {
    if (!documents || key.isEmpty())
        return std::nullopt;
    return QDir(*documents).filePath(QStringLiteral("tavrin-library-") + key + QStringLiteral(".json"));
}

QString snapshotFileName(const QString& key, const QUuid& projectId) {
    return kSnapshotPrefix + key + QLatin1Char('-') + UuidText::upper(projectId) + QStringLiteral(".json");
}

std::optional<QString> relativeDocumentsPath(const QUrl& fileURL, const std::optional<QString>& documents) {
    if (!documents || !fileURL.isLocalFile())
        return std::nullopt;
    const QString base = cleanDocuments(*documents);
    const QString path = QDir::cleanPath(fileURL.toLocalFile());
    if (!path.startsWith(base) || path.size() == base.size())
        return std::nullopt;
    return path.mid(base.size());
}

std::optional<QUrl> documentsFileURL(const QString& relativePath, const std::optional<QString>& documents) {
    if (!documents)
        return std::nullopt;
    const QString base = cleanDocuments(*documents);
    const QString path = QDir::cleanPath(base + relativePath);
    if (!path.startsWith(base) || path.size() == base.size())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

StoredProject storedProject(const LibraryProject& project, const std::optional<QString>& documents) {
    StoredProject stored{project.id, project.title, {}, project.syncEnabled, project.cnr};
    for (const LibraryDocument& d : project.documents) {
        StoredDocument s{d.id, d.title, std::nullopt, d.fileId, std::nullopt, d.uploaded};
        if (d.hasLocalFile())
            s.path = relativeDocumentsPath(*d.url, documents);
        else if (d.url)
            s.remoteURL = d.url->toString(QUrl::FullyEncoded);
        stored.documents.append(s);
    }
    return stored;
}

LibraryProject libraryProject(const StoredProject& stored, const std::optional<QString>& documents) {
    LibraryProject project{stored.id, stored.title, {}, stored.syncEnabled.value_or(true), stored.cnr};
    for (const StoredDocument& s : stored.documents) {
        LibraryDocument d;
        d.id = s.id;
        d.title = s.title;
        if (s.path)
            d.url = documentsFileURL(*s.path, documents);
        if (!d.url && s.remoteURL)
            d.url = RemoteUrlPolicy::usableUrl(*s.remoteURL);
        d.fileId = s.fileId;
        d.uploaded = s.uploaded.value_or(false);
        if (d.fileId && *d.fileId <= LibraryDocument::kOrderFileIdBase && !d.uploaded)
            d.folder = LibraryDocument::ordersFolder();
        project.documents.append(d);
    }
    return project;
}

QByteArray encode(const QList<StoredProject>& projects) {
    QByteArray list = "[";
    for (int i = 0; i < projects.size(); ++i) {
        if (i > 0)
            list += ',';
        list += encodeProject(projects[i]);
    }
    OrderedObject o;
    o.addRaw("projects", list + ']');
    return o.text();
}

Result<QList<StoredProject>, QString> decode(const QByteArray& bytes) {
    QJsonParseError parseError{};
    // QJsonDocument drops a U+FEFF that begins a text unless it is escaped.
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    if (!document.isObject())
        return QStringLiteral("the file is not a JSON object");
    const QJsonObject root = document.object();
    Reader r{root, QStringLiteral("library"), {}};
    const QJsonArray list = r.requiredArray(QStringLiteral("projects"));
    if (!r.error.isEmpty())
        return r.error;
    QList<StoredProject> projects;
    for (int i = 0; i < list.size(); ++i) {
        auto project = decodeProject(list[i], QStringLiteral("projects[%1]").arg(i));
        if (!project)
            return project.error();
        projects.append(project.value());
    }
    return projects;
}

ReadResult read(const QString& path, const std::optional<QString>& documents) {
    // Anything but a regular file in its place is unreadable, never read (a FIFO would never end).
    const auto bytes = RegularFile::read(path);
    if (!bytes)
        return {{}, bytes.error() != RegularFile::Failure::Missing};
    auto decoded = decode(*bytes);
    if (!decoded)
        return {{}, true};
    ReadResult result;
    for (const StoredProject& stored : decoded.value())
        result.projects.append(libraryProject(stored, documents));
    return result;
}

bool write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void removeStaleTemporaries(const std::optional<QString>& documents, const QDateTime& now) {
    if (!documents)
        return;
    // QSaveFile's fallback name: the file's own name and six letters or digits.
    static const QRegularExpression ours(
        QStringLiteral(R"(^tavrin-(library|ws|chat)-.*\.json\.[A-Za-z0-9]{6}$)"));
    static const QRegularExpression copies(QStringLiteral(R"(^case-file-[-+]?[0-9]+\.pdf\.[A-Za-z0-9]{6}$)"));
    const QDateTime cutoff = now.addSecs(-staleTemporarySeconds);
    auto sweep = [&cutoff](const QString& folder, const QRegularExpression& pattern) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            if (pattern.match(entry.fileName()).hasMatch() && entry.lastModified() < cutoff)
                QFile::remove(entry.filePath());
        }
    };
    sweep(*documents, ours);
    sweep(QDir(*documents).filePath(QStringLiteral("offline")), copies);
}

bool setAside(const QString& path, const QDateTime& now) {
    if (!QFileInfo::exists(path))
        return true;
    const QString aside =
        path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMddTHHmmss"));
    if (QFileInfo::exists(aside))
        return false;
    return QFile::rename(path, aside);
}

void migrateLegacyFiles(const std::optional<QString>& documents, const QString& key) {
    const auto accountFile = libraryPath(documents, key);
    if (!accountFile)
        return;
    const QDir dir(*documents);
    const QString legacy = dir.filePath(kLegacyLibrary);
    if (!QFileInfo::exists(legacy) || QFileInfo::exists(*accountFile))
        return;
    QFile::rename(legacy, *accountFile);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (!name.startsWith(kSnapshotPrefix) || !name.endsWith(QStringLiteral(".json")))
            continue;
        const QString rest = name.mid(kSnapshotPrefix.size(), name.size() - kSnapshotPrefix.size() - 5);
        if (!UuidText::parse(rest))
            continue;
        const QString target =
            dir.filePath(kSnapshotPrefix + key + QLatin1Char('-') + rest + QStringLiteral(".json"));
        if (QFileInfo::exists(target))
            continue;
        QFile::rename(dir.filePath(name), target);
    }
}

} // namespace LibraryFile
