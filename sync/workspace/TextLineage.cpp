#include "sync/workspace/TextLineage.h"

#include "core/RegularFile.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotCheck.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent>

namespace {

struct Read {
    TextLineage::Entities entities;
    std::optional<QString> keptAt; // the file was unreadable and is kept here now
};

Read readFile(const QString& path) {
    const auto bytes = RegularFile::read(path, TextLineage::kMostFileBytes);
    if (!bytes && bytes.error() == RegularFile::Failure::Missing)
        return {};
    auto entities = bytes ? TextLineage::decode(*bytes) : std::nullopt;
    if (entities)
        return {std::move(*entities), std::nullopt};
    const QString kept = FileWorkspacePersistence::moveAside(path, QDateTime::currentDateTimeUtc());
    return {{}, kept != path ? std::optional(kept) : std::nullopt};
}

} // namespace

TextLineage::TextLineage(QString path) : m_path(std::move(path)) {}

QCoro::Task<> TextLineage::load() {
    if (m_loaded)
        co_return;
    m_loaded = true;
    if (m_path.isEmpty())
        co_return;
    const QString path = m_path;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<Read> reading = QtConcurrent::run([path] { return readFile(path); });
    Read read = co_await reading;
    if (read.keptAt)
        m_damage = WorkspaceDamage{.kind = WorkspaceDamage::Kind::TextLineage, .keptAt = {*read.keptAt}};
    // What was taken in while the file was read is newer.
    for (auto it = read.entities.begin(); it != read.entities.end(); ++it)
        if (!m_entities.contains(it.key()))
            m_entities.insert(it.key(), std::move(it.value()));
}

std::optional<TextLineage::Version> TextLineage::newest(const QUuid& id) const {
    const auto it = m_entities.constFind(id);
    if (it == m_entities.constEnd() || it->versions.isEmpty())
        return std::nullopt;
    return it->versions.first();
}

std::optional<QByteArray> TextLineage::text(const QUuid& id, qint64 seq) const {
    if (seq == 0)
        return QByteArray();
    const auto it = m_entities.constFind(id);
    if (it == m_entities.constEnd())
        return std::nullopt;
    for (const Version& v : it->versions)
        if (v.seq == seq)
            return v.text;
    return std::nullopt;
}

QList<TextLineage::Version> TextLineage::after(const QUuid& id, qint64 seq) const {
    QList<Version> out;
    for (const Version& v : m_entities.value(id).versions)
        if (v.seq > seq)
            out.prepend(v);
    return out;
}

bool TextLineage::anyInDoubt() const {
    return std::any_of(m_entities.begin(), m_entities.end(), [](const Entity& e) { return e.inDoubt; });
}

void TextLineage::take(const QUuid& id, Version version) {
    QList<Version>& list = m_entities[id].versions;
    list.removeIf([&](const Version& v) { return v.seq == version.seq; });
    list.prepend(std::move(version));
    qsizetype bytes = 0, keep = 0;
    while (keep < list.size() && keep < kMostVersions &&
           (keep < 1 || bytes + list[keep].text.size() <= kMostBytes))
        bytes += list[keep++].text.size();
    list.resize(keep);
    m_changed = true;
}

void TextLineage::pushing(const QUuid& id, Version version) {
    Entity& entity = m_entities[id];
    entity.inDoubt = true;
    if (!entity.pushed.contains(version))
        entity.pushed.append(std::move(version));
    // Bounded like the versions: only the newest pushes are looked for.
    while (entity.pushed.size() > kMostVersions)
        entity.pushed.removeFirst();
    m_changed = true;
}

void TextLineage::keptBoth(const QUuid& id, qint64 stretches) {
    if (stretches <= 0)
        return;
    m_entities[id].bothKept += stretches;
    m_changed = true;
}

bool TextLineage::cameBack(const QUuid& id, const Version& version) {
    const auto it = m_entities.find(id);
    if (it == m_entities.end() || !it->pushed.removeOne(version))
        return false;
    // What the push said needs no saying again.
    it->bothKept = 0;
    m_changed = true;
    return true;
}

void TextLineage::caughtUp() {
    for (Entity& e : m_entities) {
        if (e.inDoubt || !e.pushed.isEmpty())
            m_changed = true;
        e.inDoubt = false;
        e.pushed.clear();
    }
}

void TextLineage::forget(const QUuid& id) {
    if (m_entities.remove(id))
        m_changed = true;
}

QCoro::Task<> TextLineage::save() {
    if (!m_changed || m_path.isEmpty())
        co_return;
    m_changed = false;
    // Within the bound a reader takes: past it, every object keeps only its newest version.
    QByteArray bytes = encode(m_entities);
    if (bytes.size() > kMostFileBytes) {
        for (Entity& e : m_entities)
            e.versions.resize(std::min<qsizetype>(e.versions.size(), 1));
        bytes = encode(m_entities);
    }
    if (bytes.size() > kMostFileBytes)
        bytes = encode({});
    // A failed write is written again with the next change; until then the versions stay in memory.
    const QString path = m_path;
    QFuture<bool> writing = QtConcurrent::run([path, bytes] {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    });
    const bool written = co_await writing;
    if (!written)
        m_changed = true;
}

QByteArray TextLineage::encode(const Entities& entities) {
    const auto list = [](const QList<Version>& versions) {
        QJsonArray out;
        for (const Version& v : versions)
            out.append(QJsonObject{{QStringLiteral("seq"), QString::number(v.seq)},
                                   {QStringLiteral("text"), QString::fromLatin1(v.text.toBase64())}});
        return out;
    };
    QJsonObject objects;
    for (auto it = entities.constBegin(); it != entities.constEnd(); ++it)
        objects.insert(it.key().toString(QUuid::WithoutBraces),
                       QJsonObject{{QStringLiteral("versions"), list(it->versions)},
                                   {QStringLiteral("pushed"), list(it->pushed)},
                                   {QStringLiteral("inDoubt"), it->inDoubt},
                                   {QStringLiteral("bothKept"), QString::number(it->bothKept)}});
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("objects"), objects}}).toJson(QJsonDocument::Compact);
    return json.chopped(1) + SnapshotCheck::ending(json);
}

std::optional<TextLineage::Entities> TextLineage::decode(const QByteArray& bytes) {
    if (SnapshotCheck::of(bytes) != SnapshotCheck::Verdict::Holds)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue objects = document.object().value(QLatin1String("objects"));
    if (error.error != QJsonParseError::NoError || !objects.isObject())
        return std::nullopt;
    Entities entities;
    const QJsonObject root = objects.toObject();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        const QJsonValue inDoubt = it.value()[QLatin1String("inDoubt")];
        if (id.isNull() || !inDoubt.isBool())
            return std::nullopt;
        bool counted = false;
        const qint64 bothKept = it.value()[QLatin1String("bothKept")].toString().toLongLong(&counted);
        if (!counted || bothKept < 0)
            return std::nullopt;
        Entity entity{.inDoubt = inDoubt.toBool(), .bothKept = bothKept};
        for (const auto& [key, into] : {std::pair{QLatin1String("versions"), &entity.versions},
                                        std::pair{QLatin1String("pushed"), &entity.pushed}}) {
            const QJsonValue list = it.value()[key];
            if (!list.isArray() || list.toArray().size() > kMostVersions)
                return std::nullopt;
            for (const QJsonValue& entry : list.toArray()) {
                bool ok = false;
                const qint64 seq = entry[QLatin1String("seq")].toString().toLongLong(&ok);
                const QJsonValue text = entry[QLatin1String("text")];
                if (!ok || seq < -1 || !text.isString())
                    return std::nullopt;
                const auto decoded = QByteArray::fromBase64Encoding(text.toString().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    return std::nullopt;
                into->append({seq, *decoded});
            }
        }
        entities.insert(id, std::move(entity));
    }
    return entities;
}
