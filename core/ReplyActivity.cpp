/*
 * Implements the awaiter that resumes a coroutine once, at a reply's first signal or its
 * destruction, plus helpers that classify a reply's error.
 */
#include "core/ReplyActivity.h"

#include <QTimer>
#include <memory>
#include <utility>

void ReplyActivity::await_suspend(std::coroutine_handle<> awaiting) {
    // The shared flag stops two signals, or a signal and destruction, from resuming twice; the
    // shared list lets the first to fire disconnect the rest.
    auto resumed = std::make_shared<bool>(false);
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    auto resume = [awaiting, resumed, connections] {
        if (std::exchange(*resumed, true))
            return;
        for (const auto& connection : std::as_const(*connections))
            QObject::disconnect(connection);
        awaiting.resume();
    };
    QNetworkReply* target = reply.data();
    connections->append(QObject::connect(target, &QNetworkReply::metaDataChanged, target, resume));
    connections->append(QObject::connect(target, &QIODevice::readyRead, target, resume));
    connections->append(QObject::connect(target, &QNetworkReply::finished, target, resume));
    connections->append(QObject::connect(target, &QObject::destroyed, [awaiting, resumed, connections] {
        if (std::exchange(*resumed, true))
            return;
        // Resumes later from the event loop, never inside the reply's destructor; the other
        // connections go away with the destroyed reply.
        QTimer::singleShot(0, [awaiting] { awaiting.resume(); });
    }));
}

bool ReplyActivity::isHttpStatusError(QNetworkReply::NetworkError error) {
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError;
}

NetworkFailure ReplyActivity::failureOf(const QNetworkReply& reply) {
    // A cancelled reply is reported as TimeoutError with its own message instead of the
    // cancellation text.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return NetworkFailure{QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")};
    return NetworkFailure{reply.error(), reply.errorString()};
}
