#pragma once
// File URLs as drags and drops carry them (text/uri-list), with the paths' own bytes: a name that
// is not valid UTF-8 travels percent-encoded byte for byte, both ways, where QUrl::fromLocalFile
// and toLocalFile would put U+FFFD in its place.

#include <QList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <vector>

class QDropEvent;
class QMimeData;

namespace tsm::platform {

// "file:///music/a%20b.mp3" for "/music/a b.mp3"; the path must be absolute.
QUrl fileUrl(const std::filesystem::path& path);
// The local path of a "file:" URL with no host or "localhost"; nullopt for any other URL.
std::optional<std::filesystem::path> localPath(const QUrl& url);

// The local paths a drop carries, in its order; other URLs are left out.
std::vector<std::filesystem::path> localPaths(const QMimeData& data);
// The data of a drag of these paths: their URLs as text/uri-list.
QMimeData* uriListData(const std::vector<std::filesystem::path>& paths);

// What a drop of files does: Copy, or Move with Shift held, as far as the drag allows either;
// Qt::IgnoreAction when it allows neither or carries no local file.
Qt::DropAction fileDropAction(const QDropEvent& event);

}  // namespace tsm::platform
