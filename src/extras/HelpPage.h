#pragma once
// Where the help page "help.htm" lies, which ID_Help opens and the banners link into: beside the
// program when it is there (the build tree, a copy run from its own folder), else where
// `cmake --install` puts it for a program in <prefix>/bin: <prefix>/share/tunesmith/help.htm
// (the data folder as the build was configured, relative to the program's folder). When neither
// exists, the path beside the program, so that the shell's report names the expected place.

#include <filesystem>
#include <string_view>

namespace tsm::extras {

inline constexpr std::string_view HelpPageName = "help.htm";

std::filesystem::path helpPagePath(const std::filesystem::path& programFolder);

// Where the install puts the program's data for a program in `programFolder`:
// "<programFolder>/../share/tunesmith" with the usual layout.
std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder);

}  // namespace tsm::extras
