// The unprivileged child of the settings tests.

#include "Unprivileged.h"
#include "base/FileSystem.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tsm::test {

// The child sends one marker byte and then text through a pipe: a body returning "ok" sends "1ok",
// and a failure sends "0" and the reason. Changes the body makes to variables stay in the child;
// only the returned text comes back.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                           std::string& why) {
    // Buffered stdio text would otherwise be copied into the child and could be printed twice.
    std::fflush(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) {
        why = std::string("pipe: ") + tsm::systemMessage(errno);
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("fork: ") + tsm::systemMessage(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The first byte tells the parent whether the body ran.
        std::string out;
        // Groups go first, since changing them needs the privileges that setresuid gives up.
        // Setting the real, effective and saved ids leaves no root id to return to.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            out = std::string("0dropping root privileges: ") + tsm::systemMessage(errno);
        } else {
            try {
                out = "1" + body();
            } catch (const std::exception& e) {
                out = std::string("0exception: ") + e.what();
            }
        }
        // A pipe may accept only part of a long text, so writing resumes at the first unsent byte.
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t put = ::write(fds[1], out.data() + at, out.size() - at);
            if (put <= 0 && errno != EINTR) break;
            if (put > 0) at += static_cast<std::size_t>(put);
        }
        // No destructors, no leak check: the test's objects belong to the parent.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string data;
    char buffer[4096];
    // End of file comes only when every write end is closed, hence the parent's close above.
    // Reading before waitpid also keeps a child with much output from blocking forever.
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Even an empty result arrives as "1", so no data at all means failure; this check also guards
    // data[0] below.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || data.empty()) {
        why = "the child ended abnormally";
        return std::nullopt;
    }
    if (data[0] != '1') {
        why = data.substr(1);
        return std::nullopt;
    }
    return data.substr(1);
}

// Without root it changes nothing and reports success. lchown acts on a symbolic link itself, not
// on its target.
bool giveToNobody(const std::filesystem::path& path) {
    return ::geteuid() != 0 || ::lchown(path.c_str(), kNobody, kNogroup) == 0;
}

void openToOthers(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {
    namespace fs = std::filesystem;
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Adds owner write to 0555, giving 0755. This must run before the enclosing temporary folder
    // is removed, so declare the guard after that folder.
    fs::permissions(m_folder, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace tsm::test
