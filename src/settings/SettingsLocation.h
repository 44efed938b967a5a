#pragma once
// Where the settings file "tsm.ini" lives: beside the program when that file is already there or
// the program's folder is writable (a portable install; an installed program, PREFIX/bin beside
// PREFIX/share/tunesmith, never is); otherwise in the user's configuration
// folder, "$XDG_CONFIG_HOME/tunesmith/tsm.ini" ("~/.config/tunesmith/tsm.ini"), whose folder is
// made when missing.

#include <filesystem>

namespace tsm::settings {

std::filesystem::path settingsFilePath(const std::filesystem::path& programFolder);

// The folder of the running program's executable.
std::filesystem::path programFolder();

}  // namespace tsm::settings
