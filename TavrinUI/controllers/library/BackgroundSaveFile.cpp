#include "BackgroundSaveFile.h"

#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <type_traits>

// The file and its failure are touched by one step at a time, on the pool; the queue's lock orders
// each step after the one before, whichever pool thread ran it.
struct BackgroundSaveFile::State : std::enable_shared_from_this<State> {
    using Step = std::function<void(State&)>;

    QString path;
    ChunkWrite write;
    std::unique_ptr<QSaveFile> file;
    Outcome failure;
    std::atomic<qint64> pending = 0;
    std::atomic<bool> failed = false;

    // Runs `step` after every step handed over before it.
    void enqueue(Step step) {
        {
            QMutexLocker locker(&lock);
            steps.push_back(std::move(step));
            if (draining)
                return;
            draining = true;
        }
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }

    // A step whose end is reported through a future of its own: `work`'s value ends it.
    template <typename Work> auto enqueueReported(Work work) {
        using T = std::invoke_result_t<Work, State&>;
        // Shared because a step must be copyable; it is finished before the step is dropped.
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        enqueue([promise, work = std::move(work)](State& state) mutable {
            if constexpr (std::is_void_v<T>)
                work(state);
            else
                promise->addResult(work(state));
            promise->finish();
        });
        return future;
    }

private:
    // Runs the queued steps in order until none is left; at most one drain runs at a time.
    void drain() {
        for (;;) {
            Step step;
            {
                QMutexLocker locker(&lock);
                if (steps.empty()) {
                    draining = false;
                    return;
                }
                step = std::move(steps.front());
                steps.pop_front();
            }
            step(*this);
        }
    }

    QMutex lock;
    std::deque<Step> steps;
    bool draining = false;
};

BackgroundSaveFile::BackgroundSaveFile(QString path, ChunkWrite write) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    m_state->write =
        write ? std::move(write)
              : ChunkWrite([](QFileDevice& file, const QByteArray& chunk) { return file.write(chunk); });
}

BackgroundSaveFile::~BackgroundSaveFile() {
    if (!m_ended)
        cancel();
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::open() {
    return m_state->enqueueReported([](State& state) -> Outcome {
        state.file = std::make_unique<QSaveFile>(state.path);
        if (state.file->open(QIODevice::WriteOnly))
            return std::nullopt;
        state.failure = state.file->errorString();
        state.failed = true;
        return state.failure;
    });
}

void BackgroundSaveFile::write(QByteArray chunk) {
    const qint64 size = chunk.size();
    m_state->pending += size;
    m_state->enqueue([chunk = std::move(chunk), size](State& state) {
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
    return m_state->enqueueReported([](State&) {});
}

bool BackgroundSaveFile::failed() const {
    return m_state->failed;
}

QFuture<BackgroundSaveFile::Outcome> BackgroundSaveFile::commit() {
    m_ended = true;
    return m_state->enqueueReported([](State& state) -> Outcome {
        if (!state.file)
            return state.failure;
        if (state.failed)
            state.file->cancelWriting();
        else if (!state.file->commit())
            state.failure = state.file->errorString();
        state.file.reset();
        return state.failure;
    });
}

QFuture<void> BackgroundSaveFile::cancel() {
    m_ended = true;
    return m_state->enqueueReported([](State& state) {
        if (state.file)
            state.file->cancelWriting();
        state.file.reset();
    });
}
