#pragma once
// Global: the state that start-up fixes and the windows share, and Main, which fixes it.
//
// Main's steps, in order, each skipped when it fails:
//  1. one running copy: when another copy holds the instance lock, Main ends at once with
//     AnotherCopyRunning and the window shows kAlreadyRunningText (information icon, title
//     kAlreadyRunningTitle) and ends; a lock that cannot be made at all does not stop start-up;
//  2. the save guard becomes 1;
//  3. the settings file's path (settingsFilePath of the program's folder);
//  4. the media player's path (findPlayer);
//  5. the private temporary folder, the desktop, music and home folders;
//  6. the interface language (interfaceLanguage), and the code page of tag text with its legacy
//     switch ([Tags]);
//  7. FloppySelected cleared, the banner key "SITE".
// The settings file is only read: Main writes nothing to it.

#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "Environment.h"
#include "InstanceLock.h"

namespace tsm::Global {

inline constexpr std::string_view kAlreadyRunningText = "Tunesmith уже запущен !";
inline constexpr std::string_view kAlreadyRunningTitle = "Tunesmith";

// What a command line asks the window to show (`tunesmith FOLDER`, `tunesmith FILE...`, the
// desktop's "Open with"), made by openRequest.
struct OpenRequest {
    // The folder to show, absolute with its links resolved; empty when no argument names a
    // folder or a file.
    std::filesystem::path folder;
    // The files given that lie in `folder`, in the order given, each once: `folder` / its name
    // (a link keeps its own name). The list selects them and the editor loads the first.
    std::vector<std::filesystem::path> files;
    // The arguments that name neither an existing folder nor a regular file, as given.
    std::vector<std::string> unusable;

    bool empty() const { return folder.empty() && unusable.empty(); }
};

// Reads the arguments as paths, a relative one from `workingFolder`. The first that names a
// folder (a link to one included) is the folder shown, or the first that names a regular file
// gives its own folder, whichever comes first; the files given in that folder are selected, the
// files given elsewhere left out. Anything else (missing, empty, a device, a file named with a
// final "/") is unusable.
OpenRequest openRequest(const std::vector<std::string>& arguments,
                        const std::filesystem::path& workingFolder);

struct State {
    std::filesystem::path settingsFile;
    // The media player's program (the player link's "Winamp path"), or empty.
    std::filesystem::path winampPath;
    // The program's private folder (mode 0700) for picture files and banner pages.
    std::filesystem::path temporaryFolder;
    // What the folder tree's "Desktop" root stands for.
    std::filesystem::path DesktopPath;
    std::filesystem::path musicFolder;
    std::filesystem::path homeFolder;
    // Exactly "Russian" or "English".
    std::string language = "Russian";
    bool FloppySelected = false;
    std::string bannerKey = "SITE";
    // 1 after start-up; SaveSet writes only while it is 1 and then raises it.
    int saveGuard = 0;
    // Held while the state lives; its socketPath() is where the running copy listens.
    settings::InstanceLock instanceLock;
    // The desktop's player being looked up in the background (see MainOptions); awaitPlayer
    // takes its answer into winampPath.
    std::future<std::filesystem::path> playerLookup;
    // The command line's request, set by the program before the window is made: the window
    // starts in its folder in place of startFolder, with its files selected, and names its
    // unusable arguments once it is shown. Main leaves it as it is.
    OpenRequest startRequest;
};

struct MainOptions {
    // Ask the desktop for its MP3 player (which runs xdg-mime, tens of milliseconds) on a thread
    // of its own while the splash shows, instead of before it. The stored path is still read
    // at once.
    bool playerInBackground = false;
};

// The program's one state, filled by Main().
State& state();

enum class StartResult { Started, AnotherCopyRunning };

// Fixes `state` for a program in `programFolder` under the environment `env`.
StartResult Main(State& state, const std::filesystem::path& programFolder,
                 const settings::Environment& env, const MainOptions& options = {});
// The program's own start: state(), the executable's folder, the process environment.
StartResult Main(const MainOptions& options = {});
// Waits for a player lookup started by Main in the background and takes its answer into
// winampPath; nothing when none is pending.
void awaitPlayer(State& state);

// The interface language, "Russian" or "English". [Start] Language when the file holds one:
// "English" in any letter case gives "English", any other value "Russian". Without one (no file,
// no key, an empty value) the desktop's language (desktopLanguage).
std::string interfaceLanguage(const std::filesystem::path& settingsFile,
                              const settings::Environment& env);
// The language of the desktop's messages as the locale variables give it: LC_ALL, else
// LC_MESSAGES, else LANG (the first one set and not empty), and LANGUAGE's first entry before
// them unless that locale is "C", "C.UTF-8" or "POSIX". "Russian" for a Russian locale ("ru",
// "ru_RU.UTF-8", "ru_UA@..."), "English" for any other and for none.
std::string desktopLanguage(const settings::Environment& env);

// The folder the window starts in: [Start] Folder as stored when it is an absolute path of an
// existing folder; otherwise (empty, gone, not a folder, a Windows path such as the default
// "c:\") the user's music folder, or the home folder when there is none.
std::filesystem::path startFolder(const std::filesystem::path& settingsFile,
                                  const settings::Environment& env);

}  // namespace tsm::Global
