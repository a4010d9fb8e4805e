#pragma once

#include "core/ApiReplyStream.h"
#include "core/ApiRequest.h"
#include "core/BackendContext.h"
#include "core/Result.h"
#include "core/TransportFailure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The client of the backend's AI endpoints: the question stream and the four case-intelligence
// actions. A cheap value; every call copies what it needs.
class AskClient {
public:
    static constexpr std::chrono::milliseconds kQuestionTimeout{std::chrono::seconds(120)};
    static constexpr std::chrono::milliseconds kQuickActionTimeout{std::chrono::seconds(180)};

    // network null: the calling thread's shared manager.
    explicit AskClient(const BackendContext& context, QNetworkAccessManager* network = nullptr);

    // {"spaceId" (upper-case UUID), "question", "stream": true, and "mode" only when given}.
    static QJsonObject questionBody(const QUuid& spaceId, const QString& question,
                                    const std::optional<QString>& mode);

    // POST "api/reader/ask" with "Accept: text/event-stream"; the reply as it arrives, any status.
    QCoro::Task<Result<std::unique_ptr<ApiReplyStream>, TransportFailure>>
    question(QUuid spaceId, QString question, std::optional<QString> mode) const;
    // POST {"cnr"} to path; the whole reply body, whatever its status.
    QCoro::Task<Result<QByteArray, TransportFailure>> quickAction(QString path, QString cnr) const;

private:
    ApiSession m_session;
};
