#pragma once
// The media player's program, which the player link starts and drives: the path stored in the
// settings ([Start] "Winamp Path") while it names a file, else the program that the desktop opens
// MP3 files with, when that is a player.
//
// The desktop's choice comes from "xdg-mime query default audio/mpeg", which names a desktop
// entry ("org.example.Player.desktop"); it counts only when the entry's Categories include
// "Player", so that an editor or a file manager that opens MP3 files is not taken for one. The
// entry is looked up in "applications" under $XDG_DATA_HOME (default ~/.local/share), then under
// each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share); a "-" in its name may
// stand for a subfolder, as in "vendor-player.desktop" for "vendor/player.desktop". The program
// is the first word of the entry's Exec line, resolved on $PATH to a full path.
//
// Every function takes the environment to use; the child process gets that environment too.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Environment.h"

namespace tsm::settings {

// The stored path when it names a regular file (through links); "" otherwise. A stale path is
// not written back: the settings keep it until the user picks another.
std::filesystem::path storedPlayerPath(const std::filesystem::path& settingsFile);

// The arguments of a desktop entry's Exec value: the string escapes (\s \n \t \r \\) undone,
// double quotes (inside which \" \` \$ \\ stand for the character) and field codes (%f %U %i ...)
// removed, "%%" turned into "%". Empty for a value with an unclosed quote.
std::vector<std::string> splitExec(std::string_view exec);

// The program an Exec value starts: its first argument, past an "env NAME=value ..." prefix.
std::optional<std::string> execProgram(std::string_view exec);

// The value of a key of the [Desktop Entry] group of a desktop file, trimmed; the first one when
// the key repeats. Localised keys ("Name[de]") are other keys.
std::optional<std::string> readEntryValue(const std::filesystem::path& desktopFile,
                                          std::string_view key);
// The Exec value.
std::optional<std::string> readExec(const std::filesystem::path& desktopFile);
// Whether the Categories value lists `category` ("AudioVideo;Audio;Player;"), compared exactly.
bool hasCategory(const std::filesystem::path& desktopFile, std::string_view category);

// The desktop file of an entry name, which must be a plain file name ending in ".desktop".
std::optional<std::filesystem::path> findDesktopEntry(std::string_view entryName,
                                                      const Environment& env);

// A program name resolved on $PATH (default "/usr/local/bin:/usr/bin:/bin"; relative folders of
// it are skipped) to an executable regular file, or an absolute path taken as it is when it names
// one; nullopt otherwise, also for a relative path with a slash.
std::optional<std::filesystem::path> findProgram(std::string_view program, const Environment& env);

// The program of a desktop entry, as a full path; with a `category`, only for an entry that
// lists it.
std::optional<std::filesystem::path> desktopEntryProgram(std::string_view entryName,
                                                         const Environment& env,
                                                         std::string_view category = {});

// Asks xdg-mime (found on $PATH) for the desktop entry that opens `mimeType`: no shell, stdin and
// stderr on /dev/null, killed with its children when it has not answered within `timeout`.
// nullopt when xdg-mime is missing, fails, hangs or names nothing.
std::optional<std::string> defaultDesktopEntry(
    std::string_view mimeType, const Environment& env,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The whole look-up of start-up: the stored path, else the desktop's MP3 program when its entry
// is in the category "Player", else "".
std::filesystem::path findPlayer(const std::filesystem::path& settingsFile, const Environment& env);

}  // namespace tsm::settings
