/*
 * Builds paths from the program's folder and accepts only regular files, so a folder named like
 * the help page, or a file system error, counts as not found.
 */
#include "HelpPage.h"

#include <system_error>

namespace tsm::extras {

std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder) {
    // Folds ".." by text alone, so the folder need not exist.
    return (programFolder / TSM_INSTALLED_DATA_FROM_PROGRAM).lexically_normal();
}

std::filesystem::path helpPagePath(const std::filesystem::path& programFolder) {
    std::error_code ec;
    const std::filesystem::path beside = programFolder / HelpPageName;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
    const std::filesystem::path installed = installedDataFolder(programFolder) / HelpPageName;
    if (std::filesystem::is_regular_file(installed, ec)) return installed;
    return beside;
}

}  // namespace tsm::extras
