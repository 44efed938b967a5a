/*
 * Turns native paths into percent-encoded file URLs for an outgoing drag, and the URLs of a drop
 * back into paths. Both directions work on raw bytes, so localPath undoes fileUrl. fileDropAction
 * reads a drop through localPaths before it chooses between copy and move.
 */
#include "FileUrls.h"

#include <QDropEvent>
#include <QMimeData>

namespace tsm::platform {

QUrl fileUrl(const std::filesystem::path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path.native());
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

std::optional<std::filesystem::path> localPath(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (const QString host = url.host(); !host.isEmpty() && host != QLatin1String("localhost"))
        return std::nullopt;
    // FullyEncoded keeps the escapes as ASCII, so toLatin1 loses nothing and the decoding yields
    // bytes, not characters: "%FF" becomes the single byte 0xFF.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/')) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

std::vector<std::filesystem::path> localPaths(const QMimeData& data) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : data.urls())
        if (std::optional<std::filesystem::path> path = localPath(url)) paths.push_back(*path);
    return paths;
}

QMimeData* uriListData(const std::vector<std::filesystem::path>& paths) {
    QList<QUrl> urls;
    for (const std::filesystem::path& path : paths) urls << fileUrl(path);
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropAction fileDropAction(const QDropEvent& event) {
    if (!event.mimeData() || localPaths(*event.mimeData()).empty()) return Qt::IgnoreAction;
    const Qt::DropActions possible = event.possibleActions();
    // Shift wins only where the drag offers Move; without Shift, a drag offering Move alone still
    // moves.
    if ((event.modifiers() & Qt::ShiftModifier) && (possible & Qt::MoveAction))
        return Qt::MoveAction;
    if (possible & Qt::CopyAction) return Qt::CopyAction;
    if (possible & Qt::MoveAction) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

}  // namespace tsm::platform
