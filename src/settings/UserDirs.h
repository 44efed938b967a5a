#pragma once
// The user's own folders: the home folder and the desktop and music folders of the XDG user
// directories ("$XDG_CONFIG_HOME/user-dirs.dirs", "~/.config/user-dirs.dirs" when that variable is
// unset or relative). Every function takes the environment to read, never the process's own.
//
// The file holds shell-style lines such as
//     XDG_MUSIC_DIR="$HOME/Музыка"
// A value is double-quoted (a backslash takes the next character literally) or bare (up to the
// first blank or "#"). It must begin with "$HOME" (or "${HOME}"), which stands for the home
// folder, or be an absolute path; any other line is ignored, and of two valid lines for one name
// the later counts. "#" opens a comment line.

#include <filesystem>
#include <optional>
#include <string_view>

#include "Environment.h"

namespace tsm::settings {

// $HOME when it is an absolute path, else the home folder of the user's account, else "/".
std::filesystem::path homeFolder(const Environment& env);

std::filesystem::path userDirsFile(const Environment& env);

// The folder that `text` (the file's contents) gives for `name` ("XDG_MUSIC_DIR"), with $HOME
// replaced by `home` and without a closing slash; nullopt when no valid line names it.
std::optional<std::filesystem::path> parseUserDir(std::string_view text, std::string_view name,
                                                  const std::filesystem::path& home);

// The folder that the user's file gives for `name`; nullopt when the file is missing or unreadable
// or gives none.
std::optional<std::filesystem::path> userDir(const Environment& env, std::string_view name);

// XDG_DESKTOP_DIR and XDG_MUSIC_DIR when they name an existing folder; the home folder otherwise.
std::filesystem::path desktopFolder(const Environment& env);
std::filesystem::path musicFolder(const Environment& env);

}  // namespace tsm::settings
