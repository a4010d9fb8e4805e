#pragma once

#include "AsyncTest.h"
#include "core/BackendContext.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

// A token provider that always gives the same answer.
inline TokenProvider fixedToken(std::optional<QString> token) {
    return [token] {
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

// A loopback server that accepts connections and reads requests but never answers, to make
// requests time out.
class SilentServer {
public:
    SilentServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};
