#pragma once
// WinAMP_Control: the low-level operations of the player link, over the Player interface. The
// player is the one of the global player path ("Winamp path", Global::State::winampPath), known
// by its profile (platform/Player.h); an empty path stands for the default player. Its "window"
// is where the running player answers (on Linux its MPRIS name on the session bus); the last
// FindWinampWindow keeps it, and every other operation that talks to the running player uses
// the one kept.
//
// ClearPlaylist, GetPlayStatus and SendWinampCommand first look at the kept window: without one
// they show the window-not-found text (error icon, title "Tunesmith") and do nothing else.
// Texts that name Winamp name the player of the path instead (Captions.h, playerText), and come
// in the interface language of the moment.
//
// Starting the player takes a moment before it answers, and a path handed to the running player
// reaches its playlist a moment after the handing program has ended; WaitForWinampWindow and
// WaitForPlaylistLongerThan wait for that, looking every `pollInterval`, blocking the caller's
// thread. Paths go to the player as program arguments, never through a shell.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mainwindow/Captions.h"
#include "platform/Dialogs.h"
#include "platform/Player.h"
#include "settings/Global.h"

namespace tsm::winamp {

class WinAMP_Control {
public:
    // Winamp's button commands, which SendWinampCommand takes; other numbers do nothing.
    static constexpr int Play = 40045;
    static constexpr int Pause = 40046;
    static constexpr int Stop = 40047;

    struct Options {
        // Shows frmFindWinamp modally, which may set the player path and [Start] Winamp Path.
        std::function<void()> findWinamp;
        std::chrono::milliseconds windowWait = std::chrono::seconds(5);
        std::chrono::milliseconds addWait = std::chrono::seconds(3);
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20);
    };

    // `state` and `player` must outlive the object.
    WinAMP_Control(Global::State& state, platform::Player& player);
    WinAMP_Control(Global::State& state, platform::Player& player, Options options);

    // Looks for the running player of the path's profile and keeps it; false (and nothing kept)
    // when none runs or no profile knows the program.
    bool FindWinampWindow();
    // FindWinampWindow until it finds the player, for at most `windowWait`.
    bool WaitForWinampWindow();
    void ClearPlaylist();
    // "PLAYING", "PAUSED" or "STOPPED" ("STOPPED" also when the player does not answer); "" when
    // no window is kept.
    std::string GetPlayStatus();
    // Play, Pause (which resumes when paused) or Stop.
    void SendWinampCommand(int command);
    // Starts the player program without arguments:
    //  1. with an empty path, findWinamp runs first;
    //  2. when no file exists at the path (also when it is still empty), the path and
    //     [Start] Winamp Path become empty, and the answer is false;
    //  3. false for a program that no profile knows, which could not be driven; otherwise
    //     whether it started.
    bool StartWinamp();
    // Starts the program with the profile's enqueue argument and the path, which the running
    // player adds to its playlist (or a fresh one starts with); whether it started. False for a
    // program that no profile knows.
    bool EnqueueInWinamp(const std::filesystem::path& item);
    // Starts the program with the path alone, which the player plays in place of its playlist;
    // whether it started.
    bool PlayInWinamp(const std::filesystem::path& item);
    // The kept player's playlist length; nullopt without a window or when it does not tell.
    std::optional<int> PlaylistLength();
    // Until the playlist holds more than `length` entries, for at most `addWait`; false when
    // it did not grow in time or its length is not known.
    bool WaitForPlaylistLongerThan(int length);

    // The player's name for the texts, as playerText puts it in.
    std::string playerName() const;
    // A text in the interface language, naming the player.
    QString text(const mainwindow::Text& text) const;
    // A message box with an OK button, titled "Tunesmith".
    void showMessage(const mainwindow::Text& text, platform::Icon icon) const;

    const std::filesystem::path& playerPath() const { return m_state.winampPath; }

private:
    template <typename Done>
    bool waitUntil(std::chrono::milliseconds limit, Done done);
    // The kept window, or the window-not-found message and nullptr.
    const platform::PlayerProfile* keptWindow() const;

    Global::State& m_state;
    platform::Player& m_player;
    Options m_options;
    const platform::PlayerProfile* m_window = nullptr;
};

}  // namespace tsm::winamp
