#pragma once
// Runs a piece of a test as the unprivileged user "nobody" in a forked child: root ignores file
// permissions, so a folder the user may not write can only be tested without root's rights.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tsm::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Runs `body` in a child that has become nobody (when the tests run as root; anyone else stays
// who they are) and gives the text it returned; nullopt, with `why` set, when the child could not
// become nobody or ended abnormally. The body must not use test assertions.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                           std::string& why);

// Gives a path to nobody when the tests run as root; false when that failed.
bool giveToNobody(const std::filesystem::path& path);

// Lets others pass through a test folder, whatever the umask.
void openToOthers(const std::filesystem::path& folder);

// A folder that nobody may write (mode 0555, for the tests that run as someone else than root)
// for its lifetime; writable again afterwards, so that the test's folder can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path m_folder;
};

}  // namespace tsm::test
