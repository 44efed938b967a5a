#pragma once
// One running copy per user: the first copy holds an exclusive flock on "tunesmith.lock" in the
// instance folder for as long as the lock object lives (the process's life, in the program); a
// second start finds it taken. The kernel drops the lock when the holder ends, however it ends,
// so a crash leaves nothing stale behind. The lock file is never deleted, and programs that the
// holder starts do not inherit it.
//
// The instance folder also names the local socket on which the running copy listens, so that a
// second start can ask it to come to the front, or hand it its arguments, before ending.
// Listening and connecting are the window's; this only names the place and the two requests.

#include <filesystem>
#include <string_view>

#include "Environment.h"
#include "base/Result.h"

namespace tsm::settings {

// "$XDG_RUNTIME_DIR/tunesmith" (made with mode 0700 when missing), or the program's private
// temporary folder when XDG_RUNTIME_DIR is unset or that folder cannot be made.
Result<std::filesystem::path> instanceFolder(const Environment& env);

// The socket path in the instance folder; "" when the folder's path is too long for a local
// socket (107 bytes).
std::filesystem::path instanceSocketPath(const std::filesystem::path& folder);

// What the second copy sends to the running one before ending: come to the front.
inline constexpr std::string_view kActivateRequest = "activate\n";
// What a second start with arguments sends instead: this, then its working folder and each of
// its arguments as given, each followed by a NUL byte (no path or argument holds one); the
// request ends where the second start closes the connection. Show them and come to the front.
inline constexpr std::string_view kOpenRequest = "open\n";

class InstanceLock {
public:
    enum class Status {
        Unavailable,  // no lock could be made (folder or file refused): start without one
        Held,         // this is the one running copy
        Taken,        // another copy runs
    };

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();  // releases a held lock

    // Takes the lock in `folder`, which must exist; never waits for it.
    static InstanceLock acquire(const std::filesystem::path& folder);

    Status status() const { return m_status; }
    bool held() const { return m_status == Status::Held; }
    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path socketPath() const { return instanceSocketPath(m_folder); }

    void release();

private:
    int m_fd = -1;
    Status m_status = Status::Unavailable;
    std::filesystem::path m_folder;
};

}  // namespace tsm::settings
