#pragma once

#include "sync/workspace/WorkspaceDamage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// What this device knows of the versions of each freely typed text (the brief, a card's text) in the
// server's log: for each log entry of the object this device has taken in, by its sequence number,
// the text every device works out from the log alike (the entry merged over the version its writer
// says it was made on, TextMerge), newest first. Its newest is the version the text held here was
// made on; an entry pulled later names the version it was made on, and that text is the base it is
// merged over. Facts recorded as they happen, so they must outlive the program: a file beside the
// workspace's snapshot ("<snapshot>.lineage"), written whole and atomically on the thread pool,
// ending in a CRC-32 of the bytes before it.
//
// A missing file (a first start, a workspace of an older version) knows nothing, and nothing known
// means both versions are kept. A file that cannot be read whole (damaged, cut short, larger than
// kMostFileBytes) is kept aside, unchanged, and reported once like other workspace damage.
//
// GUI-thread object. Bounded: kMostVersions per object, past kMostBytes of one object's texts only
// its newest, and a file never larger than kMostFileBytes is written.
class TextLineage {
public:
    struct Version {
        qint64 seq = 0; // the log entry's sequence number; 0: the empty text before any
        QByteArray text;

        bool operator==(const Version&) const = default;
    };
    struct Entity {
        QList<Version> versions; // newest first
        // Pushed and not yet followed by a whole pull: the push may be in the log, and what is
        // pushed next is made on it.
        bool inDoubt = false;
        // Versions pushed from here and not yet seen in a pull: `seq` the entry each was made on (-1
        // not known), `text` what was pushed.
        QList<Version> pushed;
        // Stretches a merge here kept in both versions, not yet pushed: the push says so.
        qint64 bothKept = 0;

        bool operator==(const Entity&) const = default;
    };
    using Entities = QHash<QUuid, Entity>;

    static constexpr qsizetype kMostVersions = 16;
    static constexpr qsizetype kMostBytes = qsizetype(4) << 20;
    static constexpr qint64 kMostFileBytes = qint64(48) << 20;

    // `path` empty: kept in memory only.
    explicit TextLineage(QString path);

    static QString pathFor(const QString& snapshotPath) { return snapshotPath + QStringLiteral(".lineage"); }

    // Reads the file the first time.
    QCoro::Task<> load();
    // What the first load kept aside, once.
    std::optional<WorkspaceDamage> takeDamage() { return std::exchange(m_damage, std::nullopt); }

    // The newest version taken in, if any is known.
    std::optional<Version> newest(const QUuid& id) const;
    // The text of the version of entry `seq` (0: empty), if known.
    std::optional<QByteArray> text(const QUuid& id, qint64 seq) const;
    // The versions taken in after `seq`, oldest first.
    QList<Version> after(const QUuid& id, qint64 seq) const;
    bool anyInDoubt() const;

    void take(const QUuid& id, Version version);
    void pushing(const QUuid& id, Version version);
    qint64 bothKept(const QUuid& id) const { return m_entities.value(id).bothKept; }
    void keptBoth(const QUuid& id, qint64 stretches);
    // Takes away a push of ours that a pull brought back; whether it was one.
    bool cameBack(const QUuid& id, const Version& version);
    // A whole pull followed every push.
    void caughtUp();
    void forget(const QUuid& id);

    // Writes the file when something changed since the last write.
    QCoro::Task<> save();

    static QByteArray encode(const Entities& entities);
    // Nothing when the bytes are not a whole file of this kind.
    static std::optional<Entities> decode(const QByteArray& bytes);

private:
    QString m_path;
    bool m_loaded = false;
    bool m_changed = false;
    Entities m_entities;
    std::optional<WorkspaceDamage> m_damage;
};
