#pragma once
// Player: the outside media player that the player link drives; the program never plays audio
// itself. A player is known by a small profile: the program to start, where the running player
// answers, the argument that adds a path to its playlist, and the calls that pause it, empty its
// playlist and count its entries. Player carries these out for any profile: MprisPlayer
// (PlayerMpris.h) on the desktop's session bus, RecordingPlayer below in tests. Another MPRIS
// player is one more row of the profile table; so is Winamp on Windows, whose running copy
// answers by window messages to its main window instead.
//
// Programs are started with their arguments as they stand, never through a shell.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::platform {

enum class PlayStatus { Stopped, Playing, Paused };

// How the running player is reached.
enum class PlayerControl {
    Mpris,           // MPRIS on the session bus, and calls of its own there
    WindowMessages,  // messages to its main window (Winamp on Windows)
};

// A method call on the session bus; an empty member means the profile has no such call.
struct BusMethod {
    std::string_view service;
    std::string_view path;
    std::string_view interface;
    std::string_view member;

    constexpr bool empty() const { return member.empty(); }
};

struct PlayerProfile {
    // As its users know it, for the texts that name the player: "Audacious".
    std::string_view name;
    // The program file's name, which identifies the player from its path: "audacious".
    std::string_view program;
    PlayerControl control = PlayerControl::Mpris;
    // Where the running player answers: its MPRIS name on the session bus
    // ("org.mpris.MediaPlayer2.audacious"), or its main window's class.
    std::string_view address;
    // Put before a path, the running player adds the file or folder to its playlist; a path
    // alone makes it play that in place of its playlist.
    std::string_view enqueueArgument;
    // A pause that toggles: pauses playback, resumes it when paused, does nothing when stopped.
    // Empty: MPRIS PlayPause.
    BusMethod pause;
    // Empties the playlist; empty: the player cannot.
    BusMethod clear;
    // The number of playlist entries (an int32); empty: the player does not tell.
    BusMethod length;
};

// The profiles of this system, the default player's first.
std::span<const PlayerProfile> playerProfiles();
const PlayerProfile& defaultPlayerProfile();
// The profile of a player program, by its file name (letter case ignored on Windows); the
// default profile for an empty path; nullptr for a program that no profile knows.
const PlayerProfile* findPlayerProfile(const std::filesystem::path& program);
// The player as its users know it: the profile's name; for a program of no profile its file
// name with the first letter capitalised.
std::string playerName(const std::filesystem::path& program);
// The program of a known player in `folder`: the first profile whose program is an executable
// file there; otherwise the default player's program in that folder, which does not exist.
std::filesystem::path playerProgramIn(const std::filesystem::path& folder);

class Player {
public:
    virtual ~Player() = default;

    // Whether a player of the profile runs and answers.
    virtual bool isRunning(const PlayerProfile& profile) = 0;
    // nullopt when it does not answer.
    virtual std::optional<PlayStatus> status(const PlayerProfile& profile) = 0;
    // Each true when the player took the call.
    virtual bool play(const PlayerProfile& profile) = 0;
    virtual bool pause(const PlayerProfile& profile) = 0;
    virtual bool stop(const PlayerProfile& profile) = 0;
    virtual bool clear(const PlayerProfile& profile) = 0;
    // nullopt when the player does not tell or does not answer.
    virtual std::optional<int> playlistLength(const PlayerProfile& profile) = 0;
    // Starts a program with these arguments, detached, its output discarded; whether it started.
    virtual bool start(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments) = 0;
};

// A player in memory for tests: it records every call and behaves like a simple player. A start
// of a known player's program makes it run once isRunning has been asked `nameDelay` more times;
// with the enqueue argument the path joins the playlist, which shows in playlistLength `addDelay`
// questions later; a path alone is played in place of the playlist. Play plays the playlist when
// stopped and resumes when paused; Pause toggles.
class RecordingPlayer final : public Player {
public:
    bool isRunning(const PlayerProfile& profile) override;
    std::optional<PlayStatus> status(const PlayerProfile& profile) override;
    bool play(const PlayerProfile& profile) override;
    bool pause(const PlayerProfile& profile) override;
    bool stop(const PlayerProfile& profile) override;
    bool clear(const PlayerProfile& profile) override;
    std::optional<int> playlistLength(const PlayerProfile& profile) override;
    bool start(const std::filesystem::path& program,
               const std::vector<std::string>& arguments) override;

    // What a start does: with `startFails` nothing starts; without `takesName` the started
    // player never answers.
    bool startFails = false;
    bool takesName = true;
    int nameDelay = 0;
    int addDelay = 0;

    bool running = false;
    PlayStatus playStatus = PlayStatus::Stopped;
    std::vector<std::string> playlist;
    // Every call, in order: "play", "pause", "stop", "clear", "status", "length" and
    // "start PROGRAM ARG...". isRunning is left out: it is asked over and over while waiting.
    std::vector<std::string> calls;

private:
    struct PendingAdd {
        std::string path;
        int questionsLeft;
    };
    std::vector<PendingAdd> m_pending;
    int m_nameQuestionsLeft = -1;
};

}  // namespace tsm::platform
