#include "SingleInstance.h"

#include "core/RegularFile.h"

#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr QByteArrayView kShow = "show\n";
constexpr QByteArrayView kShown = "shown\n";

// The server's name: one per folder (and per user, whose Documents it is).
QString serverNameFor(const QString& lockPath) {
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(lockPath), QCryptographicHash::Sha256);
    return QStringLiteral("tavrin-") + QString::fromLatin1(hash.toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_serverName(serverNameFor(QDir(folder).absoluteFilePath(QString::fromLatin1(kLockFileName)))),
      m_lock(QDir(folder).absoluteFilePath(QString::fromLatin1(kLockFileName))) {
    // Held for the whole run: never stale by age, only when the program that wrote it is gone.
    m_lock.setStaleLockTime(0);
    // QLockFile reads a lock it finds as it is: a FIFO in its place, which no program wrote, would make
    // it wait for ever. Anything but a regular file there is no lock, and goes.
    const QString lockPath = QDir(folder).absoluteFilePath(QString::fromLatin1(kLockFileName));
    if (const auto found = RegularFile::open(lockPath);
        !found && found.error() == RegularFile::Failure::NotRegular)
        QFile::remove(lockPath);
    m_holds = m_lock.tryLock(0);
    if (!m_holds)
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever a program that ended without closing left under that name is ours to replace.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == kShow) {
                    Q_EMIT showRequested();
                    socket->write(kShown.data(), kShown.size());
                }
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QCoro::Task<bool> SingleInstance::askHolderToShow(std::chrono::milliseconds wait) const {
    QLocalSocket socket;
    if (!co_await qCoro(socket).connectToServer(m_serverName, QIODevice::ReadWrite, wait))
        co_return false;
    socket.write(kShow.data(), kShow.size());
    while (!socket.canReadLine())
        if (!co_await qCoro(socket).waitForReadyRead(wait))
            co_return false;
    co_return socket.readLine(64) == kShown;
}
