#include "Shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "Trash.h"
#include "metadata/FileSystem.h"

namespace tsm::platform {

namespace {

Shell* g_shell = nullptr;

QString qtPath(const std::filesystem::path& path) {
    // The bytes of the name as the file system holds them, whatever their encoding.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Whether Qt's text for the path gives back the same bytes: false for a name that is not valid
// UTF-8, which Qt cannot spell.
bool roundTrips(const std::filesystem::path& path) {
    return QFile::encodeName(qtPath(path)).toStdString() == path.native();
}

// The desktop's opener started for a path that Qt cannot spell, with the path's own bytes as
// its argument; no shell. The child is reaped in the background.
Result<void> openWithXdgOpen(const std::filesystem::path& path) {
    std::string program = "xdg-open";
    std::string argument = path.native();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (started != 0) return systemError(started, path);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

Shell& shell() {
    static QtShell desktop;
    return g_shell ? *g_shell : desktop;
}
void setShell(Shell* s) { g_shell = s; }

Result<void> QtShell::open(const std::filesystem::path& path) {
    if (!roundTrips(path)) return openWithXdgOpen(path);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qtPath(path))))
        return systemError(ENOEXEC, path);
    return {};
}

Result<void> QtShell::openAddress(const QString& address) {
    if (!QDesktopServices::openUrl(QUrl(address))) return systemError(ENOEXEC, address.toStdString());
    return {};
}

Result<void> QtShell::moveToTrash(const std::filesystem::path& path) {
    // The home trash by its rules, for every name; Qt's, which knows the trash folders of other
    // volumes, for items elsewhere whose names it can spell.
    auto trashed = moveToHomeTrash(path, userDataFolder());
    if (trashed.ok()) return {};
    if (trashed.error().code != EXDEV || !roundTrips(path)) return trashed.error();
    QFile file(qtPath(path));
    if (!file.moveToTrash()) {
        Error e = systemError(EIO, path);
        e.description = path.string() + ": " + file.errorString().toStdString();
        return e;
    }
    return {};
}

RecordingShell::RecordingShell() : m_previous(g_shell) { g_shell = this; }
RecordingShell::~RecordingShell() {
    if (g_shell == this) g_shell = m_previous;
}

Result<void> RecordingShell::open(const std::filesystem::path& path) {
    opened.push_back(path);
    return {};
}

Result<void> RecordingShell::openAddress(const QString& address) {
    addresses.push_back(address);
    return {};
}

Result<void> RecordingShell::moveToTrash(const std::filesystem::path& path) {
    trashed.push_back(path);
    return QtShell().moveToTrash(path);
}

}  // namespace tsm::platform
