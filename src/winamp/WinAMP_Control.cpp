/*
 * Drives an external player in two ways: by launching its program with arguments, and by calls on
 * the running player through the profile that the last window search kept. The clear, status,
 * command and length calls use that kept profile, so a search has to succeed before them. Launches
 * need no search, because they work from the path in the shared state and read it afresh at each
 * call. Both waits run one blocking poll loop over these same lookups.
 */
#include "WinAMP_Control.h"

#include <thread>

#include "settings/SettingsKeys.h"
#include "settings/helpfunc.h"

namespace tsm::winamp {

using platform::PlayStatus;

WinAMP_Control::WinAMP_Control(Global::State& state, platform::Player& player)
    : WinAMP_Control(state, player, Options{}) {}

WinAMP_Control::WinAMP_Control(Global::State& state, platform::Player& player, Options options)
    : m_state(state), m_player(player), m_options(std::move(options)) {}

template <typename Done>
bool WinAMP_Control::waitUntil(std::chrono::milliseconds limit, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so a limit of zero still gives one look, and a
    // success seen after the last sleep counts even when the deadline has passed by then.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(m_options.pollInterval);
    }
    return true;
}

bool WinAMP_Control::FindWinampWindow() {
    const platform::PlayerProfile* profile = platform::findPlayerProfile(m_state.winampPath);
    // A failed search also drops a profile kept earlier, so later commands show the message
    // instead of talking to a player that has gone.
    m_window = profile && m_player.isRunning(*profile) ? profile : nullptr;
    return m_window != nullptr;
}

bool WinAMP_Control::WaitForWinampWindow() {
    return waitUntil(m_options.windowWait, [this] { return FindWinampWindow(); });
}

const platform::PlayerProfile* WinAMP_Control::keptWindow() const {
    if (!m_window) showMessage(mainwindow::texts::PlayerWindowNotFound, platform::Icon::Critical);
    return m_window;
}

void WinAMP_Control::ClearPlaylist() {
    if (const platform::PlayerProfile* window = keptWindow()) m_player.clear(*window);
}

std::string WinAMP_Control::GetPlayStatus() {
    const platform::PlayerProfile* window = keptWindow();
    if (!window) return {};
    // A player that gives no status is reported as stopped, which keeps the empty string for the
    // case without a window.
    switch (m_player.status(*window).value_or(PlayStatus::Stopped)) {
        case PlayStatus::Playing:
            return "PLAYING";
        case PlayStatus::Paused:
            return "PAUSED";
        case PlayStatus::Stopped:
            break;
    }
    return "STOPPED";
}

void WinAMP_Control::SendWinampCommand(int command) {
    const platform::PlayerProfile* window = keptWindow();
    if (!window) return;
    switch (command) {
        case Play:
            m_player.play(*window);
            break;
        case Pause:
            m_player.pause(*window);
            break;
        case Stop:
            m_player.stop(*window);
            break;
        default:
            break;
    }
}

bool WinAMP_Control::StartWinamp() {
    if (m_state.winampPath.empty() && m_options.findWinamp) m_options.findWinamp();
    // The path is read again here because findWinamp may have just changed it through the shared
    // state.
    if (!helpfunc::FileExists(m_state.winampPath)) {
        m_state.winampPath.clear();
        settings::write(m_state.settingsFile, settings::keys::WinampPath, "");
        return false;
    }
    // An existing program without a profile is refused, but its path stays in the state and in the
    // settings.
    if (!platform::findPlayerProfile(m_state.winampPath)) return false;
    return m_player.start(m_state.winampPath, {});
}

bool WinAMP_Control::EnqueueInWinamp(const std::filesystem::path& item) {
    const platform::PlayerProfile* profile = platform::findPlayerProfile(m_state.winampPath);
    // The empty path needs its own test, since it stands for the default player and can have a
    // profile although there is no program to start.
    if (!profile || m_state.winampPath.empty()) return false;
    return m_player.start(m_state.winampPath,
                          {std::string(profile->enqueueArgument), item.native()});
}

bool WinAMP_Control::PlayInWinamp(const std::filesystem::path& item) {
    if (m_state.winampPath.empty()) return false;
    return m_player.start(m_state.winampPath, {item.native()});
}

std::optional<int> WinAMP_Control::PlaylistLength() {
    if (!m_window) return std::nullopt;
    return m_player.playlistLength(*m_window);
}

bool WinAMP_Control::WaitForPlaylistLongerThan(int length) {
    if (!PlaylistLength()) return false;
    // During the wait an unknown length counts as 0, so with a `length` of 0 or more a short
    // silence means another look and not a success.
    return waitUntil(m_options.addWait, [&] { return PlaylistLength().value_or(0) > length; });
}

std::string WinAMP_Control::playerName() const {
    return platform::playerName(m_state.winampPath);
}

QString WinAMP_Control::text(const mainwindow::Text& t) const {
    return mainwindow::playerText(t, m_state.language, playerName());
}

void WinAMP_Control::showMessage(const mainwindow::Text& t, platform::Icon icon) const {
    platform::dialogs().message(
        text(t), mainwindow::qText(mainwindow::texts::MessageTitle, m_state.language), icon,
        platform::Buttons::Ok);
}

}  // namespace tsm::winamp
