#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// The recent texts of an object that this device knows the server held: each one pulled (which the
// device that wrote it had seen), and each one of its own pushes the server took, newest first. A text that
// comes in while this device has typed something else is merged over the newest of them it can descend from
// (its base), so these must outlive the program: they are kept in a file beside the workspace's snapshot
// ("<snapshot>.agreed"), written whole and atomically on the thread pool. A workspace without the
// file (one from before, or a first start) simply has no texts yet.
//
// GUI-thread object. Bounded: kMostVersions per object, and past kMostBytes of one object's texts only
// its two newest.
class AgreedTexts {
public:
    struct Version {
        qint64 version = 0;
        QByteArray text;
        // Pushed from here: the other devices may not have seen it.
        bool pushed = false;
        // A push that has come back in a pull: what is pulled after it may have been written on it.
        bool echoed = false;

        bool operator==(const Version&) const = default;
    };
    static constexpr qsizetype kMostVersions = 32;
    static constexpr qsizetype kMostBytes = qsizetype(8) << 20;

    // `path` empty: kept in memory only.
    explicit AgreedTexts(QString path);

    static QString pathFor(const QString& snapshotPath) { return snapshotPath + QStringLiteral(".agreed"); }

    // Reads the file the first time; an unreadable file counts as none.
    QCoro::Task<> load();
    QList<Version> versions(const QUuid& id) const { return m_texts.value(id); }
    // Puts the text first (moving it up when known already). A push of ours that comes back in a
    // pull stays marked as ours, and as come back.
    void note(const QUuid& id, Version version);
    // Writes the file when something changed since the last write.
    QCoro::Task<> save();

    // For the file: the texts of every object.
    static QByteArray encode(const QHash<QUuid, QList<Version>>& texts);
    static QHash<QUuid, QList<Version>> decode(const QByteArray& bytes);

private:
    QString m_path;
    bool m_loaded = false;
    bool m_changed = false;
    QHash<QUuid, QList<Version>> m_texts;
};
