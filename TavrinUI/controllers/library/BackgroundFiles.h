#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

// Whole-file work for user actions, done on the thread pool so that the window never waits for the
// disk. Failures come back as the system's description of the error.
namespace BackgroundFiles {

QCoro::Task<Result<QByteArray, QString>> read(QString path);
// Writes atomically (QSaveFile) in place of any earlier file.
QCoro::Task<Result<Done, QString>> write(QString path, QByteArray bytes);
// Runs `make` on the thread pool (say, encoding a file's bytes); it must not touch GUI-thread objects.
QCoro::Task<Result<QByteArray, QString>> make(std::function<Result<QByteArray, QString>()> make);
// Copies in place of any earlier file at `to`.
QCoro::Task<Result<Done, QString>> copy(QString from, QString to);

} // namespace BackgroundFiles
