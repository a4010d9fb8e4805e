#pragma once

#include "core/SerialWorker.h"

#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The program's stored settings (QSettings' file, place and format), read once when made and kept
// in memory; changes are written to the file on a thread of their own, in the order made, so that
// the GUI thread never waits for the disk (QSettings syncs its file and its lock file, each with a
// flush, on the thread that made the change). Everything changed is in the file once flush()
// returns or the object is gone. One object per file in a program: share it. A settings file or lock
// file that is there but not a regular file (a FIFO, which QSettings would wait on for ever) is never
// touched: the settings then live in memory alone, for the run.
class Settings {
public:
    // Called on the writing thread before each write of the file; tests hold the writer with it.
    using BeforeWrite = std::function<void()>;

    // The program's settings file: QSettings' default for the application's organisation and name.
    Settings();
    // That file's name, as QSettings names it on this platform, worked out without making a QSettings
    // (which reads the file at once).
    static QString defaultFileName();
    Settings(QString fileName, QSettings::Format format, BeforeWrite beforeWrite = {});
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;
    QStringList allKeys() const { return m_values.keys(); }
    void setValue(const QString& key, const QVariant& value);
    // Removes the key and every key under it ("key/…").
    void remove(const QString& key);
    // Blocks until every change made so far is in the file: for the program's end and for tests.
    void flush();

private:
    struct Change {
        QString key;
        std::optional<QVariant> value; // nothing: removed
    };
    struct Writer;

    void hand(Change change);

    QMap<QString, QVariant> m_values;
    std::shared_ptr<Writer> m_writer;
    SerialWorker m_worker; // last: destroyed (waiting for the writes) first
};
