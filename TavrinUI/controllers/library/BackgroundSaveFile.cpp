#include "BackgroundSaveFile.h"

#include <QMutex>
#include <QSaveFile>
#include <QtConcurrent>

// Touched on the pool only, one step at a time, but for the counts.
struct BackgroundSaveFile::State {
    QString path;
    ChunkWrite write;
    std::unique_ptr<QSaveFile> file;
    Outcome failure;
    std::atomic<qint64> pending = 0;
    std::atomic<bool> failed = false;
};

BackgroundSaveFile::BackgroundSaveFile(QString path, ChunkWrite write) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    m_state->write =
        write ? std::move(write)
              : ChunkWrite([](QFileDevice& file, const QByteArray& chunk) { return file.write(chunk); });
    m_last = QtFuture::makeReadyFuture();
}

BackgroundSaveFile::~BackgroundSaveFile() {
    if (!m_ended)
        cancel();
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::open() {
    auto opened = m_last.then(QtFuture::Launch::Async, [state = m_state]() -> Outcome {
        state->file = std::make_unique<QSaveFile>(state->path);
        if (state->file->open(QIODevice::WriteOnly))
            return std::nullopt;
        state->failure = state->file->errorString();
        state->failed = true;
        return state->failure;
    });
    m_last = opened.then([](Outcome) {});
    return opened;
}

void BackgroundSaveFile::write(QByteArray chunk) {
    const qint64 size = chunk.size();
    m_state->pending += size;
    m_last = m_last.then(QtFuture::Launch::Async, [state = m_state, chunk = std::move(chunk), size] {
        if (!state->failed && state->file && state->write(*state->file, chunk) != size) {
            state->failure = state->file->errorString();
            state->failed = true;
        }
        state->pending -= size;
    });
}

qint64 BackgroundSaveFile::pendingBytes() const {
    return m_state->pending;
}

bool BackgroundSaveFile::failed() const {
    return m_state->failed;
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::commit() {
    m_ended = true;
    auto committed = m_last.then(QtFuture::Launch::Async, [state = m_state]() -> Outcome {
        if (!state->file)
            return state->failure;
        if (state->failed)
            state->file->cancelWriting();
        else if (!state->file->commit())
            state->failure = state->file->errorString();
        state->file.reset();
        return state->failure;
    });
    m_last = committed.then([](Outcome) {});
    return committed;
}

QFuture<void> BackgroundSaveFile::cancel() {
    m_ended = true;
    m_last = m_last.then(QtFuture::Launch::Async, [state = m_state] {
        if (state->file)
            state->file->cancelWriting();
        state->file.reset();
    });
    return m_last;
}
