/*
 * Keeps, for each id, a newest-first list of text versions with pushed and echoed flags, and
 * stores the whole map as one JSON file. load reads the file once on a worker thread and merges it
 * under what was noted meanwhile; note records a version and trims its list; save writes the map
 * on a worker thread when it changed since the last successful write.
 */
#include "sync/workspace/AgreedTexts.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent>

AgreedTexts::AgreedTexts(QString path) : m_path(std::move(path)) {}

QCoro::Task<> AgreedTexts::load() {
    if (m_loaded)
        co_return;
    // Set before the read, so a second load during the first returns at once, before the file's
    // texts are in.
    m_loaded = true;
    if (m_path.isEmpty())
        co_return;
    const QString path = m_path;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<QHash<QUuid, QList<Version>>> reading = QtConcurrent::run([path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? decode(file.readAll()) : QHash<QUuid, QList<Version>>();
    });
    auto read = co_await reading;
    // What was noted while the file was read is newer.
    for (auto it = read.begin(); it != read.end(); ++it) {
        // Entries noted in memory stay first and file entries follow when not already present; the
        // merged list is trimmed only by the next note for that id.
        QList<Version> newer = m_texts.value(it.key());
        for (const Version& v : std::as_const(it.value()))
            if (!newer.contains(v))
                newer.append(v);
        m_texts.insert(it.key(), newer);
    }
}

void AgreedTexts::note(const QUuid& id, Version version) {
    QList<Version>& list = m_texts[id];
    const auto same = [&](const Version& v) {
        return v.version == version.version && v.text == version.text;
    };
    for (const Version& v : std::as_const(list)) {
        if (!same(v))
            continue;
        // An earlier entry with the same number and text passes on its flags: the new entry counts
        // as echoed when an old one was echoed, or was pushed while this one is not.
        version.echoed = version.echoed || v.echoed || (v.pushed && !version.pushed);
        version.pushed = version.pushed || v.pushed;
    }
    // Noting the version already at the front changes nothing and leaves m_changed as it is.
    if (!list.isEmpty() && list.first() == version)
        return;
    list.removeIf(same);
    list.prepend(std::move(version));
    qsizetype bytes = 0, keep = 0;
    // The newest two are always kept; further entries only while the total text size stays within
    // kMostBytes, and never more than kMostVersions. With kMostVersions of at least 3, a
    // kMostBytes of 150 and texts of 80, 60 and 10 bytes, all three stay: 140 bytes after two, 150
    // after three.
    while (keep < list.size() && keep < kMostVersions &&
           (keep < 2 || bytes + list[keep].text.size() <= kMostBytes))
        bytes += list[keep++].text.size();
    list.resize(keep);
    m_changed = true;
}

QCoro::Task<> AgreedTexts::save() {
    if (!m_changed || m_path.isEmpty())
        co_return;
    // Cleared before the write, so a note made during it marks the map changed again.
    m_changed = false;
    // A failed write is written again with the next change; until then the texts stay in memory.
    const QByteArray bytes = encode(m_texts);
    const QString path = m_path;
    QFuture<bool> writing = QtConcurrent::run([path, bytes] {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    });
    const bool written = co_await writing;
    if (!written)
        m_changed = true;
}

QByteArray AgreedTexts::encode(const QHash<QUuid, QList<Version>>& texts) {
    QJsonObject root;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        QJsonArray list;
        for (const Version& v : it.value())
            list.append(QJsonObject{{QStringLiteral("version"), QString::number(v.version)},
                                    {QStringLiteral("text"), QString::fromLatin1(v.text.toBase64())},
                                    {QStringLiteral("pushed"), v.pushed},
                                    {QStringLiteral("echoed"), v.echoed}});
        root.insert(it.key().toString(QUuid::WithoutBraces), list);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QHash<QUuid, QList<AgreedTexts::Version>> AgreedTexts::decode(const QByteArray& bytes) {
    QHash<QUuid, QList<Version>> texts;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        if (id.isNull() || !it.value().isArray())
            continue;
        QList<Version> list;
        for (const QJsonValue& entry : it.value().toArray()) {
            bool ok = false;
            const qint64 version = entry[QLatin1String("version")].toString().toLongLong(&ok);
            const QJsonValue text = entry[QLatin1String("text")];
            // Entries without a numeric version text or a string text are skipped, and at most
            // kMostVersions are read per id.
            if (!ok || !text.isString() || list.size() >= kMostVersions)
                continue;
            list.append({version, QByteArray::fromBase64(text.toString().toLatin1()),
                         entry[QLatin1String("pushed")].toBool(), entry[QLatin1String("echoed")].toBool()});
        }
        if (!list.isEmpty())
            texts.insert(id, list);
    }
    return texts;
}
