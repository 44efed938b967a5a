/*
 * Lets a second start wake the copy already running. That start calls askRunningCopy, which
 * connects to the local socket and writes the activate request; the listening object reads it,
 * runs its callback and closes the connection. Both sides must derive the socket name from the
 * same path.
 */
#include "SingleInstance.h"

#include <QFile>
#include <QLocalSocket>

#include "settings/InstanceLock.h"

namespace tsm::platform {

namespace {

QString socketName(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& socketPath,
                               std::function<void()> activate, QObject* parent)
    : QObject(parent), m_activate(std::move(activate)) {
    // Without a path, or when listening fails, the object exists but is never asked anything.
    if (socketPath.empty()) return;
    // Limits the socket to the same user, and has to be set before listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = socketName(socketPath);
    // We hold the instance lock: whatever lies at the path is left by a copy that has ended.
    QLocalServer::removeServer(name);
    if (!m_server.listen(name)) return;
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting clients, so the queue is emptied.
        while (QLocalSocket* client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                const QByteArray request = client->readAll();
                if (request.startsWith(QByteArray::fromStdString(
                        std::string(settings::kActivateRequest))) && m_activate)
                    m_activate();
                client->disconnectFromServer();
            });
            // Frees the client once it is gone, whichever side closed.
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

bool SingleInstance::askRunningCopy(const std::filesystem::path& socketPath, int timeoutMs) {
    if (socketPath.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketName(socketPath));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray::fromStdString(std::string(settings::kActivateRequest)));
    // True means the request was written, not that the other copy acted on it. Connecting and
    // writing each have the full timeout, so 1000 can take about 2000 ms.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

}  // namespace tsm::platform
