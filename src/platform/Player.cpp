/*
 * Holds the table of known players, the lookups that match a program path to a row of it, and the
 * in-memory player used by tests. Lookups go by file name alone, so the same program is recognised
 * in whatever folder it lies. The in-memory player models delay by counting questions instead of
 * time: a start sets counters, and later isRunning and playlistLength calls run them down until
 * the player appears and its added paths show. Its other calls fail until it runs, but are
 * recorded even then.
 */
#include "Player.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <system_error>

namespace tsm::platform {

namespace {

#ifdef _WIN32
// Winamp's running copy answers by messages to its main window, found by this class; a Windows
// build pairs the profile with a Player that sends them.
constexpr std::array kProfiles = std::to_array<PlayerProfile>({
    {.name = "Winamp",
     .program = "winamp.exe",
     .control = PlayerControl::WindowMessages,
     .address = "Winamp v1.x",
     .enqueueArgument = "/ADD"},
});
constexpr bool kCaseInsensitiveNames = true;
#else
// Audacious: MPRIS for the status, Play and Stop; its own interface for the rest, as MPRIS's
// Pause does not toggle and Audacious offers no MPRIS track list to clear or count.
constexpr BusMethod audacious(std::string_view member) {
    return {"org.atheme.audacious", "/org/atheme/audacious", "org.atheme.audacious", member};
}
constexpr std::array kProfiles = std::to_array<PlayerProfile>({
    {.name = "Audacious",
     .program = "audacious",
     .control = PlayerControl::Mpris,
     .address = "org.mpris.MediaPlayer2.audacious",
     .enqueueArgument = "-e",
     .pause = audacious("Pause"),
     .clear = audacious("Clear"),
     .length = audacious("Length")},
});
constexpr bool kCaseInsensitiveNames = false;
#endif

// Lower-cases byte by byte, and only where file names ignore case; elsewhere the text comes back
// as it was. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string folded(std::string text) {
    if (kCaseInsensitiveNames)
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The error code overload makes a missing or unreadable path give false instead of an exception.
// The regular-file test matters because a folder can carry execute permission too.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::span<const PlayerProfile> playerProfiles() {
    return kProfiles;
}

const PlayerProfile& defaultPlayerProfile() {
    return kProfiles.front();
}

// The pointer leads into the constant table, so it stays valid for the whole run and is not to be
// freed. The whole file name must match: "/usr/bin/audacious" finds its row, "audacious-old" does
// not.
const PlayerProfile* findPlayerProfile(const std::filesystem::path& program) {
    if (program.empty()) return &defaultPlayerProfile();
    const std::string name = folded(program.filename().string());
    for (const PlayerProfile& profile : kProfiles)
        if (folded(std::string(profile.program)) == name) return &profile;
    return nullptr;
}

std::string playerName(const std::filesystem::path& program) {
    if (const PlayerProfile* profile = findPlayerProfile(program))
        return std::string(profile->name);
    std::string name = program.filename().string();
    // A path ending in a separator has an empty file name, so name[0] must not be touched then;
    // the result is an empty string.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::filesystem::path playerProgramIn(const std::filesystem::path& folder) {
    for (const PlayerProfile& profile : kProfiles) {
        std::filesystem::path candidate = folder / profile.program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return folder / defaultPlayerProfile().program;
}

// ---- RecordingPlayer ----

bool RecordingPlayer::isRunning(const PlayerProfile&) {
    // Runs down to -1, which means no start is pending. With nameDelay 2 the first two questions
    // leave 1 and 0, and the third finds 0 and turns running on. The first test stops the count
    // from falling below -1.
    if (m_nameQuestionsLeft >= 0 && m_nameQuestionsLeft-- == 0) running = true;
    return running;
}

std::optional<PlayStatus> RecordingPlayer::status(const PlayerProfile&) {
    calls.push_back("status");
    if (!running) return std::nullopt;
    return playStatus;
}

bool RecordingPlayer::play(const PlayerProfile&) {
    calls.push_back("play");
    if (!running) return false;
    // Stopped with an empty playlist it stays stopped, yet the call still counts as taken. Paths
    // still pending do not count as playlist entries here.
    if (playStatus == PlayStatus::Paused || !playlist.empty()) playStatus = PlayStatus::Playing;
    return true;
}

bool RecordingPlayer::pause(const PlayerProfile&) {
    calls.push_back("pause");
    if (!running) return false;
    if (playStatus == PlayStatus::Playing)
        playStatus = PlayStatus::Paused;
    else if (playStatus == PlayStatus::Paused)
        playStatus = PlayStatus::Playing;
    return true;
}

bool RecordingPlayer::stop(const PlayerProfile&) {
    calls.push_back("stop");
    if (!running) return false;
    playStatus = PlayStatus::Stopped;
    return true;
}

bool RecordingPlayer::clear(const PlayerProfile&) {
    calls.push_back("clear");
    if (!running) return false;
    playlist.clear();
    // Pending adds go too; otherwise a path queued before the clear would turn up in the emptied
    // playlist later.
    m_pending.clear();
    return true;
}

std::optional<int> RecordingPlayer::playlistLength(const PlayerProfile&) {
    calls.push_back("length");
    if (!running) return std::nullopt;
    // Each question counts every pending add down once. With addDelay 2 a path is skipped twice
    // and joins on the third question, in time for the size returned. Questions asked while the
    // player is not running return earlier and count nothing down.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->questionsLeft-- > 0) {
            ++it;
            continue;
        }
        playlist.push_back(it->path);
        // erase returns the entry after the removed one, so the loop moves on without an
        // increment.
        it = m_pending.erase(it);
    }
    return static_cast<int>(playlist.size());
}

bool RecordingPlayer::start(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments) {
    std::string call = "start " + program.string();
    for (const std::string& argument : arguments) call += " " + argument;
    calls.push_back(call);
    if (startFails) return false;
    const PlayerProfile* profile = findPlayerProfile(program);
    // The program counts as started, but no state changes: an unknown program, or one that never
    // answers, leaves running and the playlist alone.
    if (!profile || !takesName) return true;
    // Only the first start sets the countdown. A further start while it runs, such as one more
    // path to enqueue, must not set it back.
    if (!running && m_nameQuestionsLeft < 0) m_nameQuestionsLeft = nameDelay;
    // Other argument counts, none included, just start the player and leave the playlist as it is.
    if (arguments.size() == 2 && arguments[0] == profile->enqueueArgument) {
        m_pending.push_back({arguments[1], addDelay});
    } else if (arguments.size() == 1) {
        // Playing a path alone replaces the playlist at once, without addDelay, and drops pending
        // adds that would otherwise join the new playlist.
        m_pending.clear();
        playlist = {arguments[0]};
        playStatus = PlayStatus::Playing;
    }
    return true;
}

}  // namespace tsm::platform
