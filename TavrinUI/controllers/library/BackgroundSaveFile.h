#pragma once

#include "core/Strand.h"

#include <QByteArray>
#include <QFileDevice>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A file written atomically (QSaveFile) on the thread pool from chunks handed over in order, and
// committed (synced and renamed into place) there too: the thread that hands them, the GUI thread,
// never waits on the disk. The steps run one at a time, in the order they were handed over (a Strand);
// what was handed over and not yet written is counted, so that the giver can stop taking bytes while
// the disk is behind.
//
// Each step reports its end through a promise of its own that no other step follows: Qt 6.4 runs a
// QFuture::then() continuation twice when it is attached while its future finishes on another
// thread, which is what a giver that waits on the disk does at every wait.
class BackgroundSaveFile {
public:
    // How a chunk reaches the file: QFileDevice::write unless a test sets otherwise.
    using ChunkWrite = std::function<qint64(QFileDevice& file, const QByteArray& chunk)>;
    // A step's failure (the file's error text), nothing once done.
    using Outcome = std::optional<QString>;

    explicit BackgroundSaveFile(QString path, ChunkWrite write = {});
    // A file neither committed nor cancelled is cancelled, without waiting; the steps already handed
    // over still run, on the pool.
    ~BackgroundSaveFile();
    BackgroundSaveFile(const BackgroundSaveFile&) = delete;
    BackgroundSaveFile& operator=(const BackgroundSaveFile&) = delete;

    // Opens the temporary file beside `path`.
    QFuture<Outcome> open();
    // Writes `chunk` after what was handed over before; nothing once a write failed.
    void write(QByteArray chunk);
    // Bytes handed over and not yet written.
    qint64 pendingBytes() const;
    // Ends once everything handed over so far is written (or failed).
    QFuture<void> written();
    // Whether a write failed: the file will not be committed.
    bool failed() const;
    // Writes the file's bytes to the disk and puts it in place; its failure, or the first write's.
    QFuture<Outcome> commit();
    // Drops the temporary file.
    QFuture<void> cancel();

private:
    struct State;
    std::shared_ptr<State> m_state;
    Strand m_steps;
    bool m_ended = false;
};
