/*
 * Carries out the play, pause, stop and folder commands through WinAMP_Control. Playing a file
 * starts the player if needed and waits for its window, while pause and stop do nothing when no
 * window is found. A player that cannot be started is reported to the user by a message, not to
 * the caller.
 */
#include "PlayerCommands.h"

#include "settings/helpfunc.h"

namespace tsm::winamp {

namespace texts = mainwindow::texts;
using platform::Icon;

void PlaySelected(WinAMP_Control& winamp, const std::filesystem::path& selected) {
    // A missing file becomes an empty path: nothing is queued, but the steps below still run.
    const std::filesystem::path file =
        helpfunc::FileExists(selected) ? selected : std::filesystem::path();
    if (!winamp.FindWinampWindow()) {
        if (!winamp.StartWinamp()) {
            winamp.showMessage(texts::PlayerCannotStart, Icon::None);
            return;
        }
        if (!winamp.WaitForWinampWindow()) {
            winamp.showMessage(texts::PlayerWindowNotFound, Icon::None);
            return;
        }
    }
    // A paused player only resumes; its playlist is kept and the selected file is not queued.
    if (winamp.GetPlayStatus() == "PAUSED") {
        winamp.SendWinampCommand(WinAMP_Control::Play);
        return;
    }
    winamp.SendWinampCommand(WinAMP_Control::Stop);
    winamp.ClearPlaylist();
    // Taken before queueing, so that the wait can tell when the new entry has arrived and Play
    // does not come too early. An unknown length counts as 0.
    const int before = winamp.PlaylistLength().value_or(0);
    if (!file.empty() && winamp.EnqueueInWinamp(file)) winamp.WaitForPlaylistLongerThan(before);
    winamp.SendWinampCommand(WinAMP_Control::Play);
}

void PausePlayback(WinAMP_Control& winamp) {
    if (winamp.FindWinampWindow()) winamp.SendWinampCommand(WinAMP_Control::Pause);
}

void StopPlayback(WinAMP_Control& winamp) {
    if (winamp.FindWinampWindow()) winamp.SendWinampCommand(WinAMP_Control::Stop);
}

// "/music//" becomes "/music", while "/" is kept.
std::filesystem::path withoutFinalSeparator(const std::filesystem::path& folder) {
    std::string text = folder.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

namespace {

template <typename Start>
void startWithFolder(WinAMP_Control& winamp, const std::filesystem::path& shownFolder,
                     Start start) {
    // Without a player path, start is not called at all.
    if (winamp.playerPath().empty() || !start(withoutFinalSeparator(shownFolder)))
        winamp.showMessage(texts::PlayerCannotStart, Icon::None);
}

}  // namespace

void PlayFolder(WinAMP_Control& winamp, const std::filesystem::path& shownFolder) {
    startWithFolder(winamp, shownFolder,
                    [&](const std::filesystem::path& d) { return winamp.PlayInWinamp(d); });
}

void EnqueueFolder(WinAMP_Control& winamp, const std::filesystem::path& shownFolder) {
    startWithFolder(winamp, shownFolder,
                    [&](const std::filesystem::path& d) { return winamp.EnqueueInWinamp(d); });
}

}  // namespace tsm::winamp
