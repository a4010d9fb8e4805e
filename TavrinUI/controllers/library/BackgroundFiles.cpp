#include "BackgroundFiles.h"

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
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return file.errorString();
        return bytes;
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
