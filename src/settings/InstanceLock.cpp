/*
 * Picks the per-user folder for the lock and the socket, then tries the lock once. The
 * InstanceLock owns the descriptor, and the kernel lock lasts as long as that stays open, so
 * moving the object moves the lock.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/FileSystem.h"
#include "base/TempFolder.h"

namespace tsm::settings {

Result<std::filesystem::path> instanceFolder(const Environment& env) {
    if (const auto runtime = env.absolutePath("XDG_RUNTIME_DIR")) {
        const std::filesystem::path folder = *runtime / "tunesmith";
        if (makePrivateFolder(folder).ok()) return folder;
    }
    return temporaryFolder();
}

std::filesystem::path instanceSocketPath(const std::filesystem::path& folder) {
    std::filesystem::path socket = folder / "tunesmith.socket";
    // The path must leave room for a closing NUL in sun_path. An empty folder would give a path
    // relative to the working folder, so it yields "" too.
    if (folder.empty() || socket.native().size() >= sizeof(sockaddr_un::sun_path)) return {};
    return socket;
}

// The source is left with -1, so its destructor cannot close the descriptor that now belongs here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_status(std::exchange(other.m_status, Status::Unavailable)),
      m_folder(std::move(other.m_folder)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_status = std::exchange(other.m_status, Status::Unavailable);
        m_folder = std::move(other.m_folder);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::release() {
    // Closing is what drops the flock. m_folder stays, so socketPath() still answers afterwards.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_status = Status::Unavailable;
}

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder) {
    InstanceLock lock;
    lock.m_folder = folder;
    const std::filesystem::path file = folder / "tunesmith.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return lock;
    int locked;
    // A signal may interrupt even a non-blocking call, so EINTR means try again.
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        lock.m_fd = fd;
        lock.m_status = Status::Held;
    } else {
        // Saved first, because close() may change errno.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) lock.m_status = Status::Taken;
    }
    return lock;
}

}  // namespace tsm::settings
