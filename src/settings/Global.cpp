/*
 * Fixes the shared state at start-up and works out which folder and files the window opens with.
 * Main takes the instance lock first, then the settings file's path, since the player's path, the
 * language and the tag code page are read from that file. The player may be looked up on another
 * thread; winampPath then stays empty until awaitPlayer collects the answer. openRequest and
 * startFolder take no State and only return their result.
 */
#include "Global.h"

#include <algorithm>
#include <system_error>

#include "INIFuncs.h"
#include "PlayerPath.h"
#include "SettingsKeys.h"
#include "SettingsLocation.h"
#include "UserDirs.h"
#include "base/CodePage.h"
#include "base/TempFolder.h"
#include "base/Unicode.h"

namespace tsm::Global {

State& state() {
    // Made at the first call and destroyed at exit; a background lookup not yet collected makes
    // that destruction wait for its thread.
    static State s;
    return s;
}

StartResult Main(State& s, const std::filesystem::path& programFolder,
                 const settings::Environment& env, const MainOptions& options) {
    // A state that already holds the lock keeps it, so calling Main again does not compete with
    // itself. When the lock is taken, Main returns before any other member is set.
    if (!s.instanceLock.held()) {
        if (auto folder = settings::instanceFolder(env); folder.ok()) {
            s.instanceLock = settings::InstanceLock::acquire(*folder);
            if (s.instanceLock.status() == settings::InstanceLock::Status::Taken)
                return StartResult::AnotherCopyRunning;
        }
    }
    s.saveGuard = 1;
    s.settingsFile = settings::settingsFilePath(programFolder);
    s.winampPath = settings::storedPlayerPath(s.settingsFile);
    if (s.winampPath.empty()) {
        // The task gets copies of the path and the environment because it may still run after Main
        // has returned. launch::async forces a thread; a deferred task would only start inside
        // awaitPlayer.
        if (options.playerInBackground)
            s.playerLookup = std::async(std::launch::async, [file = s.settingsFile, env] {
                return settings::findPlayer(file, env);
            });
        else
            s.winampPath = settings::findPlayer(s.settingsFile, env);
    }
    if (auto temporary = temporaryFolder(); temporary.ok()) s.temporaryFolder = *temporary;
    s.DesktopPath = settings::desktopFolder(env);
    s.musicFolder = settings::musicFolder(env);
    s.homeFolder = settings::homeFolder(env);
    s.language = interfaceLanguage(s.settingsFile, env);
    // A name that fromName does not know leaves the current code page in force.
    if (auto codePage =
            CodePage::fromName(settings::read(s.settingsFile, settings::keys::TagCodePage)))
        setTagCodePage(*codePage);
    setWriteLegacyCodePageText(settings::readFlag(s.settingsFile, settings::keys::LegacyTagText));
    s.FloppySelected = false;
    s.bannerKey = "SITE";
    return StartResult::Started;
}

StartResult Main(const MainOptions& options) {
    return Main(state(), settings::programFolder(), settings::Environment::current(), options);
}

void awaitPlayer(State& s) {
    // Invalid when no lookup was started or its answer was already taken: get() empties the
    // future, so a second call returns at once. Otherwise get() blocks until the lookup ends.
    if (!s.playerLookup.valid()) return;
    s.winampPath = s.playerLookup.get();
}

std::string interfaceLanguage(const std::filesystem::path& settingsFile,
                              const settings::Environment& env) {
    const settings::Key& key = settings::keys::Language;
    const std::string stored = INIFuncs::ReadIni(settingsFile, key.section, key.name, "");
    if (stored.empty()) return desktopLanguage(env);
    return unicode::foldCase(stored) == U"english" ? "English" : "Russian";
}

std::string desktopLanguage(const settings::Environment& env) {
    auto variable = [&env](std::string_view name) { return env.get(name).value_or(""); };
    std::string locale;
    for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = variable(name); !locale.empty()) break;
    // Tested before LANGUAGE is read, so a "C" locale gives English whatever LANGUAGE lists.
    if (locale.empty() || locale == "C" || locale.starts_with("C.") || locale == "POSIX")
        return "English";
    // "en:ru" gives "en"; a list without a colon is taken whole.
    if (const std::string list = variable("LANGUAGE"); !list.empty())
        locale = list.substr(0, list.find(':'));
    // The size test guards locale[2] and accepts a bare "ru"; the character after it keeps out
    // longer codes that merely start with "ru".
    const bool russian = locale.starts_with("ru") && (locale.size() == 2 || locale[2] == '_' ||
                                                      locale[2] == '.' || locale[2] == '@');
    return russian ? "Russian" : "English";
}

OpenRequest openRequest(const std::vector<std::string>& arguments,
                        const std::filesystem::path& workingFolder) {
    namespace fs = std::filesystem;
    OpenRequest request;
    struct Named {
        fs::path folder;  // the resolved folder an argument names or lies in
        fs::path item;    // folder / name for a file, empty for a folder
    };
    std::vector<Named> named;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        fs::path given;
        // An absolute argument replaces workingFolder in the join. An empty one is kept out, as it
        // would otherwise resolve to the working folder itself.
        if (!argument.empty()) given = fs::absolute(workingFolder / argument, ec);
        const fs::file_status status =
            given.empty() || ec ? fs::file_status() : fs::status(given, ec);
        if (!ec && fs::is_directory(status)) {
            // If the folder cannot be resolved, control falls through to the unusable list.
            if (const fs::path folder = fs::canonical(given, ec); !ec) {
                named.push_back({folder, {}});
                continue;
            }
        } else if (!ec && fs::is_regular_file(status) && given.has_filename()) {
            // Only the parent is resolved, so a linked file keeps its own name while its folder
            // compares equal by whichever path it was reached.
            if (const fs::path folder = fs::canonical(given.parent_path(), ec); !ec) {
                named.push_back({folder, folder / given.filename()});
                continue;
            }
        }
        request.unusable.push_back(argument);
    }
    if (named.empty()) return request;
    request.folder = named.front().folder;
    // For "a/x.mp3 b a/y.mp3", with b a folder, the folder is a and both files are selected; b is
    // dropped without being called unusable. The search for duplicates keeps the given order.
    for (const Named& n : named)
        if (!n.item.empty() && n.folder == request.folder &&
            std::find(request.files.begin(), request.files.end(), n.item) == request.files.end())
            request.files.push_back(n.item);
    return request;
}

std::filesystem::path startFolder(const std::filesystem::path& settingsFile,
                                  const settings::Environment& env) {
    const std::filesystem::path stored = settings::read(settingsFile, settings::keys::StartFolder);
    std::error_code ec;
    // The absolute test comes first, so a relative path is not looked up from the process's
    // working folder. With `ec` a failed check counts as no folder instead of throwing.
    if (stored.is_absolute() && std::filesystem::is_directory(stored, ec)) return stored;
    return settings::musicFolder(env);
}

}  // namespace tsm::Global
