/*
 * Asks the operating system through POSIX calls and turns a failed call into false or an empty
 * string, so callers handle no errors.
 */
#include "helpfunc.h"

#include <sys/stat.h>
#include <sys/utsname.h>

namespace tsm::helpfunc {

bool FileExists(const std::filesystem::path& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string GetOSName() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    std::string out = names.sysname;
    if (names.release[0] != '\0') out += std::string(" ") + names.release;
    return out;
}

}  // namespace tsm::helpfunc
