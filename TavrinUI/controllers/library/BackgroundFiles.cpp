#include "BackgroundFiles.h"

#include "core/RegularFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

namespace BackgroundFiles {

namespace {

Result<Done, QString> writeNow(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return Done{};
}

// The functions below are plain functions that hand a future to this coroutine: GCC 12 miscompiles a
// lambda that moves a coroutine's own parameter into its capture.
template <typename T> QCoro::Task<T> awaitFuture(QFuture<T> future) {
    co_return co_await future;
}

} // namespace

QCoro::Task<Result<QByteArray, QString>> read(QString path) {
    return awaitFuture(QtConcurrent::run([path]() -> Result<QByteArray, QString> {
        // Only a regular file: a FIFO would hold the pool's thread for ever.
        auto bytes = RegularFile::read(path);
        if (!bytes)
            return RegularFile::describe(bytes.error());
        return std::move(bytes).value();
    }));
}

QCoro::Task<Result<Done, QString>> write(QString path, QByteArray bytes) {
    return awaitFuture(QtConcurrent::run([path, bytes]() { return writeNow(path, bytes); }));
}

QCoro::Task<Result<QByteArray, QString>> make(std::function<Result<QByteArray, QString>()> make) {
    return awaitFuture(QtConcurrent::run(std::move(make)));
}

QCoro::Task<Result<Done, QString>> copy(QString from, QString to) {
    return awaitFuture(QtConcurrent::run([from, to]() -> Result<Done, QString> {
        // Only a regular file (looked at without waiting): copying a FIFO would never end.
        if (const auto regular = RegularFile::open(from); !regular)
            return RegularFile::describe(regular.error());
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            return source.errorString();
        if (QFileInfo::exists(to) && !QFile::remove(to))
            return QStringLiteral("the earlier copy could not be replaced");
        if (!source.copy(to))
            return source.errorString();
        return Done{};
    }));
}

} // namespace BackgroundFiles
