#pragma once

#include "sync/workspace/WorkspaceDamage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <coroutine>
#include <optional>
#include <vector>

// What this device keeps for merging the free text typed here and on other computers where a text
// arrives without the facts it is merged by (a server that dropped a card's record, a brief another
// program rewrote), and for a card deleted on one computer while typed into on another. Per object:
// the last text the server held as known here, the texts this device sent lately (so that one coming
// back without its facts is known for this device's own), and a card this device deleted, until its
// deletion comes back. Where the server's texts arrive without their facts, also the server's texts
// before the last one, each with its object's version (a text written without having seen one of them
// carries a version not above it), or, where the record was lost, the text held here that an edit here
// was first made over (keepHeld). Each text is its body (the brief's RTF without its record, a card's text
// as UTF-8) and its record (MergeableText::encode()).
//
// Facts of this device and workspace: the file ("<snapshot>.merge", beside the workspace's snapshot,
// written whole and atomically on the thread pool, ending in a CRC-32 of the bytes before it) names
// both, and one naming another device or workspace (a Documents folder kept in step between
// computers copies it) counts as missing. A missing record knows nothing, which costs only merges of
// texts without facts (those keep both versions then). A file that cannot be read whole (damaged,
// cut short, larger than kMostFileBytes, not a regular file) is kept aside, unchanged, and reported
// once like other workspace damage.
//
// GUI-thread object. Bounded: kMostSent and kMostEarlier texts per object, and a file never larger than
// kMostFileBytes is written (past it, only the server's last texts are kept).
class MergeRecord {
public:
    struct Text {
        QByteArray body{};
        QByteArray table{};

        bool operator==(const Text&) const = default;
    };
    // One of the server's texts as known here, with the version of the object it was logged with; or
    // one this device sent, with the version it was sent with (0: not known, a record of an earlier
    // build), which the server logs it with.
    struct Logged {
        Text text{};
        qint64 version = 0;
        // The text held here when the record was found lost (keepHeld): its version is only the highest
        // it was known with, so no text is matched to it by version.
        bool held = false;

        bool operator==(const Logged&) const = default;
    };
    struct Entity {
        std::optional<Text> server{};
        // The highest object version the server's texts as known here were logged with (0: not known).
        qint64 serverVersion = 0;
        QList<Logged> earlier{}; // the server's texts before `server`, oldest first
        QList<Logged> sent{};    // oldest first
        std::optional<Text> deleted{};
        QDateTime deletedAt{};

        bool operator==(const Entity&) const = default;
    };
    using Entities = QHash<QUuid, Entity>;

    static constexpr qsizetype kMostSent = 4;
    static constexpr qsizetype kMostEarlier = 4;
    static constexpr qint64 kMostFileBytes = qint64(48) << 20;

    // `path` empty: kept in memory only. `device` and `workspace` name whose record it is.
    MergeRecord(QString path, quint64 device, QString workspace);

    static QString pathFor(const QString& snapshotPath) { return snapshotPath + QStringLiteral(".merge"); }

    // Reads the file the first time; a call made while it is read returns once it was read.
    QCoro::Task<> load();
    // What the first load kept aside, once.
    std::optional<WorkspaceDamage> takeDamage() { return std::exchange(m_damage, std::nullopt); }

    const Entity* find(const QUuid& id) const;
    // Names this record among the records this device kept (random, kept in the file from the first load
    // on): one that differs from a generation noted before says that record was lost since (missing,
    // damaged, another device's) and with it what it knew.
    quint64 generation() const { return m_generation; }
    // The server's text as known now; `version` and `earlier` as in Entity (at most kMostEarlier kept).
    void setServer(const QUuid& id, Text text, qint64 version = 0, QList<Logged> earlier = {});
    // `text`, what this device holds of the object at `version` with no change of it waiting to be
    // pushed, was held by the server: where the record knows none of the server's texts of it (it was
    // lost), kept as an earlier one, so that a line this device brings back later (an undo) is known
    // to have shown so there before.
    void keepHeld(const QUuid& id, Text text, qint64 version);
    // `version`: the object's version the text leaves with. The same text sent again with another
    // version (an undo back to a text sent before) is another push, awaited on its own.
    void addSent(const QUuid& id, Text text, qint64 version = 0);
    // `sent` (one sent) came back from the server: it and every text sent before it are no longer
    // awaited (pushes go one after another and the server logs them in order), so that another
    // computer's text that reads the same later is not taken for this device's own.
    void sentCameBack(const QUuid& id, const Logged& sent);
    void setDeleted(const QUuid& id, Text text, QDateTime at);
    void clearDeleted(const QUuid& id);
    void forget(const QUuid& id);

    // Writes the file, encoded on the pool, when something changed since the last write; one write at a
    // time, so the file ends with the newest record. Keep the record alive until it returns.
    QCoro::Task<> save();

    static QByteArray encode(quint64 device, const QString& workspace, const Entities& entities,
                             quint64 generation = 0);
    struct Decoded {
        quint64 device = 0;
        QString workspace{};
        Entities entities{};
        quint64 generation = 0; // none written (an earlier build's record)
    };
    // Nothing when the bytes are not a whole file of this kind.
    static std::optional<Decoded> decode(const QByteArray& bytes);

private:
    QString m_path;
    quint64 m_device;
    QString m_workspace;
    bool m_loaded = false;
    bool m_reading = false;                         // the first load() reads the file
    std::vector<std::coroutine_handle<>> m_readers; // later ones, waiting for it
    bool m_changed = false;
    quint64 m_generation;
    bool m_writing = false;
    Entities m_entities;
    std::optional<WorkspaceDamage> m_damage;
};
