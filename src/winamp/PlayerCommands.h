#pragma once
// The main window's player commands, which its procedures of the same names run:
//
// PlaySelected (ID_Play), for the list's selected item F (empty when there is none or nothing
// exists at its path):
//  1. when no player runs: StartWinamp, else the cannot-start message; then WaitForWinampWindow,
//     else the window-not-found message. Either message ends the command;
//  2. paused: Play, which resumes; the playlist stays as it is;
//  3. otherwise Stop, ClearPlaylist, EnqueueInWinamp(F) and, once the playlist has grown (at
//     most the add wait), Play. An empty F adds nothing.
// PausePlayback (ID_Pause) and StopPlayback (ID_Stop): Pause or Stop when a player runs;
// nothing, and no message, when none does.
// PlayFolder (ID_AddAll) and EnqueueFolder (ID_AddList), for the shown folder: with no player
// path the cannot-start message; otherwise the program started with the folder (without its
// final separator) alone, or after the enqueue argument. Neither looks for the running player
// nor checks the program first; a program that does not start gives the cannot-start message.
//
// The two messages have an OK button and the title "Tunesmith".

#include <filesystem>

#include "winamp/WinAMP_Control.h"

namespace tsm::winamp {

void PlaySelected(WinAMP_Control& winamp, const std::filesystem::path& selected);
void PausePlayback(WinAMP_Control& winamp);
void StopPlayback(WinAMP_Control& winamp);
void PlayFolder(WinAMP_Control& winamp, const std::filesystem::path& shownFolder);
void EnqueueFolder(WinAMP_Control& winamp, const std::filesystem::path& shownFolder);

// A folder path as the player takes it: without its final separators, the root as it is.
std::filesystem::path withoutFinalSeparator(const std::filesystem::path& folder);

}  // namespace tsm::winamp
