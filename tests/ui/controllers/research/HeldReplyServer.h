/*
 * A loopback HTTP listener that records each complete request as a Held entry, in arrival order,
 * and writes nothing back until answer() is called for that entry's index. The newConnection
 * handler attaches a readyRead parser to each socket. The parser gathers bytes until the headers
 * and a Content-Length body are complete, then appends the entry. Tests poll count() or held() to
 * wait for requests, then call answer(index, ...) in any order.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A loopback HTTP server that holds every request until the test answers it: the latch that lets a
// test deliver replies late and in any order.
class HeldReplyServer {
public:
    struct Held {
        // The request target: the second space-separated token of the request line, so "POST /x
        // HTTP/1.1" gives "/x".
        QByteArray path;
        QByteArray body;
        // QPointer becomes null if the socket object is destroyed, which answer() checks before
        // writing.
        QPointer<QTcpSocket> socket;
        // Set by answer() even when the socket has already gone.
        bool answered = false;
    };

    HeldReplyServer() {
        // Binds to any free local port; url() reads back the port that was chosen.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Shared with the readyRead lambda, so each connection keeps its own partial
                // request across reads.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // Nothing is parsed until the blank line that ends the headers has arrived.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    // Header names are matched case-insensitively. mid(15) skips the 15 characters
                    // of "content-length:", and trimmed() strips the trailing '\r' left by
                    // splitting on '\n'. A request with no such header counts as having an empty
                    // body.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // Waits for the whole body: with the headers ending at 100 and a length of 20,
                    // 124 bytes are needed.
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
                    m_held.append(
                        Held{requestLine.split(' ').value(1), buffer->mid(end + 4, length), socket});
                    // Clears the buffer so the next request on the same connection is parsed from
                    // the start.
                    buffer->clear();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QList<Held>& held() const { return m_held; }
    qsizetype count() const { return m_held.size(); }

    // Answers the index-th request with a JSON body and closes its connection.
    void answer(qsizetype index, const QByteArray& json, int status = 200) {
        Held& request = m_held[index];
        request.answered = true;
        // A closed or destroyed connection is only marked as answered.
        if (!request.socket)
            return;
        // The reason phrase is always "X". Content-Length and Connection: close let the client end
        // the reply without waiting for more.
        request.socket->write(
            "HTTP/1.1 " + QByteArray::number(status) +
            " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(json.size()) + "\r\n\r\n" + json);
        // Closes once the pending reply bytes have been written.
        request.socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QList<Held> m_held;
};
