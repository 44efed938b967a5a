#include "Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "Trash.h"
#include "base/FileSystem.h"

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

// A child left to a thread that waits for its end, so that it leaves no zombie.
void reapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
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
    reapLater(pid);
    return {};
}

// What the desktop's opener's exit status says (xdg-open: 2 the file is missing, 3 a program it
// needs is missing, 4 the action failed).
Error openerFailure(int status, const std::filesystem::path& page) {
    const int code = status == 2 ? ENOENT : status == 3 ? ENOSYS : status == 4 ? ENOEXEC : EIO;
    Error e = systemError(code, page);
    e.description = "xdg-open found nothing to show " + page.string() + " with (exit status " +
                    std::to_string(status) + ")";
    return e;
}

// Looks at the opener every 50 ms for up to 10 s on the application's thread; an opener still
// running then is left to a thread that reaps it.
void watchOpener(pid_t pid, const std::filesystem::path& page,
                 std::function<void(const Error&)> failed) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        reapLater(pid);
        return;
    }
    auto* timer = new QTimer(app);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        timer, &QTimer::timeout, timer, [timer, pid, page, clock, failed = std::move(failed)] {
            int status = 0;
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0 && clock.elapsed() < 10000) return;
            timer->deleteLater();
            timer->stop();
            if (ended == 0) {
                reapLater(pid);
                return;
            }
            if (ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
            if (failed) failed(openerFailure(WIFEXITED(status) ? WEXITSTATUS(status) : -1, page));
        });
    timer->start(50);
}

}  // namespace

Shell& shell() {
    static QtShell desktop;
    return g_shell ? *g_shell : desktop;
}
void setShell(Shell* s) {
    g_shell = s;
}

Result<void> QtShell::open(const std::filesystem::path& path) {
    if (!roundTrips(path)) return openWithXdgOpen(path);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qtPath(path))))
        return systemError(ENOEXEC, path);
    return {};
}

Result<void> QtShell::showPage(const std::filesystem::path& page,
                               std::function<void(const Error&)> failed) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(page, ec)) return systemError(ENOENT, page);
    std::string program = "xdg-open";
    std::string argument = page.native();
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        // No opener at all is no program for the page, not a missing page.
        Error e = systemError(started == ENOENT ? ENOSYS : started, page);
        e.description = "xdg-open cannot be started to show " + page.string();
        return e;
    }
    watchOpener(pid, page, std::move(failed));
    return {};
}

Result<void> QtShell::openAddress(const QString& address) {
    if (!QDesktopServices::openUrl(QUrl(address)))
        return systemError(ENOEXEC, address.toStdString());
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

RecordingShell::RecordingShell() : m_previous(g_shell) {
    g_shell = this;
}
RecordingShell::~RecordingShell() {
    if (g_shell == this) g_shell = m_previous;
}

Result<void> RecordingShell::open(const std::filesystem::path& path) {
    opened.push_back(path);
    return {};
}

Result<void> RecordingShell::showPage(const std::filesystem::path& page,
                                      std::function<void(const Error&)> failed) {
    opened.push_back(page);
    if (pageFails && failed)
        QTimer::singleShot(0, [failed = std::move(failed), error = *pageFails] { failed(error); });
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
