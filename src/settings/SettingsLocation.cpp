/*
 * Finds the folder of the running executable and, from a folder it is given, the path of the
 * settings file. An existing file beside the program wins over every other test.
 */
#include "SettingsLocation.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tsm::settings {

std::filesystem::path programFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the working folder stands in.
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path settingsFilePath(const std::filesystem::path& folder) {
    constexpr const char* kName = "tsm.ini";
    std::error_code ec;
    const std::filesystem::path beside = folder / kName;
    if (std::filesystem::exists(beside, ec)) return beside;
    // An installed program (PREFIX/bin beside PREFIX/share/tunesmith) is no portable one, even
    // for a user who may write its folder.
    const bool installed =
        folder.filename() == "bin" &&
        std::filesystem::is_directory(folder.parent_path() / "share" / "tunesmith", ec);
    if (!installed && ::access(folder.c_str(), W_OK) == 0) return beside;

    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME; with neither usable, the path
    // beside the program is returned.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        return beside;
    const std::filesystem::path own = config / "tunesmith";
    // A failure here is not reported: the path is returned all the same.
    std::filesystem::create_directories(own, ec);
    return own / kName;
}

}  // namespace tsm::settings
