/*
 * Carries the request of a second start to the running copy over a local socket. The constructor
 * listens and gathers the bytes of each connection, while askRunningCopy connects, writes what
 * encode made and closes. The close marks the end of a request: the bytes are decoded and the
 * handler run on the disconnected signal, so there is no length field and no reply. The
 * constructor clears the socket's path before it listens, so the caller must hold the instance
 * lock by then.
 */
#include "SingleInstance.h"

#include <QFile>
#include <QLocalSocket>

#include <memory>

#include "settings/InstanceLock.h"

namespace tsm::platform {

namespace {

QString socketName(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QByteArray bytesOf(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& socketPath,
                               std::function<void(const Request&)> handle, QObject* parent)
    : QObject(parent), m_handle(std::move(handle)) {
    if (socketPath.empty()) return;
    // Must come before listen, which creates the socket with these access rights: the user's own.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = socketName(socketPath);
    // We hold the instance lock: whatever lies at the path is left by a copy that has ended.
    QLocalServer::removeServer(name);
    // A failed listen is not reported; the object then simply never calls its handler.
    if (!m_server.listen(name)) return;
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server.nextPendingConnection()) {
            // Freed with the connections, when the client goes.
            auto received = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, this, [client, received] {
                received->append(client->readAll());
                if (static_cast<std::size_t>(received->size()) > kMaxRequestBytes) {
                    // Emptied before abort, which can emit disconnected at once: the handler below
                    // must not find the oversized bytes to decode.
                    received->clear();
                    client->abort();
                }
            });
            connect(client, &QLocalSocket::disconnected, this, [this, client, received] {
                // Bytes may still be waiting when the other side closes, so the rest is read
                // before decoding.
                received->append(client->readAll());
                const std::optional<Request> request = decode(*received);
                received->clear();
                client->deleteLater();
                if (request && m_handle) m_handle(*request);
            });
        }
    });
}

SingleInstance::SingleInstance(const std::filesystem::path& socketPath,
                               std::function<void()> activate, QObject* parent)
    : SingleInstance(
          socketPath,
          [activate = std::move(activate)](const Request&) {
              if (activate) activate();
          },
          parent) {}

// Folder "/home/u" with "a.mp3" and "b.mp3" gives kOpenRequest, then "/home/u", "a.mp3" and
// "b.mp3", each ended by a NUL, the one byte no path or argument can contain.
QByteArray SingleInstance::encode(const Request& request) {
    if (request.arguments.empty()) return bytesOf(settings::kActivateRequest);
    QByteArray bytes = bytesOf(settings::kOpenRequest);
    bytes += QByteArray::fromStdString(request.workingFolder.native());
    bytes += '\0';
    for (const std::string& argument : request.arguments) {
        bytes += QByteArray::fromStdString(argument);
        bytes += '\0';
    }
    return bytes;
}

std::optional<SingleInstance::Request> SingleInstance::decode(const QByteArray& bytes) {
    if (bytes == bytesOf(settings::kActivateRequest)) return Request{};
    const QByteArray open = bytesOf(settings::kOpenRequest);
    if (!bytes.startsWith(open) || !bytes.endsWith('\0')) return std::nullopt;
    QList<QByteArray> items = bytes.mid(open.size()).split('\0');
    items.removeLast();  // after the last NUL
    // A folder without arguments is refused: encode sends kActivateRequest in that case.
    if (items.size() < 2) return std::nullopt;
    Request request;
    request.workingFolder = items.takeFirst().toStdString();
    for (const QByteArray& item : items) request.arguments.push_back(item.toStdString());
    return request;
}

bool SingleInstance::askRunningCopy(const std::filesystem::path& socketPath, int timeoutMs) {
    return askRunningCopy(socketPath, Request{}, timeoutMs);
}

bool SingleInstance::askRunningCopy(const std::filesystem::path& socketPath, const Request& request,
                                    int timeoutMs) {
    if (socketPath.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketName(socketPath));
    if (!socket.waitForConnected(timeoutMs)) return false;
    const QByteArray bytes = encode(request);
    if (socket.write(bytes) != bytes.size()) return false;
    // The timeout bounds each wait by itself, so the whole call can take longer than timeoutMs.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Closing is what makes the running copy act. True means the request was sent, not that it has
    // been handled.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

}  // namespace tsm::platform
