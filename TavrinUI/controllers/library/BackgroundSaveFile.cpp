/*
 * Runs every file operation as a step on the Strand m_steps, against one State shared by reference
 * with each step. open creates the QSaveFile, and write queues chunks while counting them in
 * pending. written is a barrier behind all earlier steps, and commit or cancel ends the file. Only
 * the atomics pending and failed are read from the giving thread; the other fields are touched
 * only inside steps.
 */
#include "BackgroundSaveFile.h"

#include <QPromise>
#include <QSaveFile>
#include <atomic>
#include <type_traits>

// The file and its failure are touched by one step at a time, on the pool.
struct BackgroundSaveFile::State {
    QString path;
    ChunkWrite write;
    std::unique_ptr<QSaveFile> file;
    Outcome failure;
    // Added on the giving thread before the step is posted and subtracted on the pool after the
    // write, so pendingBytes() always includes every chunk not yet written.
    std::atomic<qint64> pending = 0;
    std::atomic<bool> failed = false;
};

namespace {

// A step on `state`, after the steps handed over before it.
template <typename State, typename Work> void post(Strand& steps, std::shared_ptr<State> state, Work work) {
    // The step owns a reference to the state, so the state outlives the BackgroundSaveFile while
    // handed steps still run.
    steps.post([state = std::move(state), work = std::move(work)]() mutable { work(*state); });
}

// A step whose end is reported through a future of its own: `work`'s value ends it.
template <typename State, typename Work>
auto postReported(Strand& steps, std::shared_ptr<State> state, Work work) {
    using T = std::invoke_result_t<Work, State&>;
    // Shared because a step must be copyable; it is finished before the step is dropped.
    auto promise = std::make_shared<QPromise<T>>();
    // Started on the caller's thread, so the returned future stays running until the step itself
    // finishes it.
    promise->start();
    QFuture<T> future = promise->future();
    post(steps, std::move(state), [promise, work = std::move(work)](State& state) mutable {
        if constexpr (std::is_void_v<T>)
            work(state);
        else
            promise->addResult(work(state));
        promise->finish();
    });
    return future;
}

} // namespace

BackgroundSaveFile::BackgroundSaveFile(QString path, ChunkWrite write) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    // With no write given, a chunk is written whole by QFileDevice::write.
    m_state->write =
        write ? std::move(write)
              : ChunkWrite([](QFileDevice& file, const QByteArray& chunk) { return file.write(chunk); });
}

BackgroundSaveFile::~BackgroundSaveFile() {
    // commit() and cancel() both set m_ended, so only a file that was neither committed nor
    // cancelled is cancelled here.
    if (!m_ended)
        cancel();
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::open() {
    return postReported(m_steps, m_state, [](State& state) -> Outcome {
        state.file = std::make_unique<QSaveFile>(state.path);
        if (state.file->open(QIODevice::WriteOnly))
            return std::nullopt;
        // Kept so that commit() later returns the open's failure.
        state.failure = state.file->errorString();
        state.failed = true;
        return state.failure;
    });
}

void BackgroundSaveFile::write(QByteArray chunk) {
    const qint64 size = chunk.size();
    m_state->pending += size;
    post(m_steps, m_state, [chunk = std::move(chunk), size](State& state) {
        // A short write counts as failure: a 100-byte chunk that writes 60 sets failed. After a
        // failure, or with no file, chunks are skipped but still leave pending.
        if (!state.failed && state.file && state.write(*state.file, chunk) != size) {
            state.failure = state.file->errorString();
            state.failed = true;
        }
        state.pending -= size;
    });
}

qint64 BackgroundSaveFile::pendingBytes() const {
    return m_state->pending;
}

QFuture<void> BackgroundSaveFile::written() {
    // An empty step: steps run in order, so its future ends only after every earlier step.
    return postReported(m_steps, m_state, [](State&) {});
}

bool BackgroundSaveFile::failed() const {
    return m_state->failed;
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::commit() {
    m_ended = true;
    return postReported(m_steps, m_state, [](State& state) -> Outcome {
        // No file means open failed or the file was already ended; the failure recorded so far is
        // returned.
        if (!state.file)
            return state.failure;
        if (state.failed)
            state.file->cancelWriting();
        else if (!state.file->commit())
            state.failure = state.file->errorString();
        // Dropped so that a later commit or cancel finds no file.
        state.file.reset();
        return state.failure;
    });
}

QFuture<void> BackgroundSaveFile::cancel() {
    m_ended = true;
    return postReported(m_steps, m_state, [](State& state) {
        if (state.file)
            state.file->cancelWriting();
        state.file.reset();
    });
}
