// The player link's operations and the main window's player commands over a recording player:
// what each says when no player answers, when the path is missing or names no player, the order
// of the calls of Play, and that Play waits for the added file. The same flow against a real
// Audacious is in RealPlayerTest.cpp.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Player.h"
#include "settings/SettingsKeys.h"
#include "support/TestSupport.h"
#include "winamp/PlayerCommands.h"
#include "winamp/WinAMP_Control.h"

namespace tsm::winamp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Icon;
using platform::PlayStatus;

// Each test gets its own temporary folder, state, recording player and scripted dialogs, and
// drives one control through them. The path set at the start names a real executable file, since
// starting the player depends on the file being there, while the start itself only ends up in
// player.calls.
class PlayerCommandsTest : public ::testing::Test {
protected:
    PlayerCommandsTest() {
        state.settingsFile = dir / "tsm.ini";
        state.language = "English";
        state.winampPath = program(dir / "bin" / "audacious");
    }

    // Makes any missing folders, then a shell script that ends at once with success. The mode 0755
    // makes it executable, so the path names something that can be run, whichever player its file
    // name suggests.
    fs::path program(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        test::writeFile(path, std::string_view("#!/bin/sh\nexit 0\n"));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The control is built on first use and then kept, so a window found by one call is still
    // known to the next. It sees later changes to state and player, which lets a test alter them
    // between calls.
    WinAMP_Control& winamp() {
        if (!m_winamp) {
            WinAMP_Control::Options options;
            // findWinamp is read when the dialog is asked for, not when the control is built, so a
            // table row can replace it later. The count goes up even when no function is set.
            options.findWinamp = [this] {
                ++findWinampShown;
                if (findWinamp) findWinamp();
            };
            // The player's delays are played out in these tests, so the waits are cut short: a
            // player that never answers costs about 200 ms instead of holding up the run.
            options.windowWait = 200ms;
            options.addWait = 2s;
            options.pollInterval = 1ms;
            m_winamp = std::make_unique<WinAMP_Control>(state, player, std::move(options));
        }
        return *m_winamp;
    }

    // The messages shown: "icon|title|text", the icon as a letter (N none, C critical).
    std::vector<std::string> messages() const {
        // An icon other than Critical becomes N. A critical message about a missing window thus
        // reads "C|Tunesmith|Couldn't find Audacious's Window", and the same text with a milder
        // icon starts with N.
        std::vector<std::string> out;
        for (const auto& shown : dialogs.shown())
            out.push_back(std::string(shown.icon == Icon::Critical ? "C" : "N") + "|" +
                          shown.title.toStdString() + "|" + shown.text.toStdString());
        return out;
    }

    // The calls that change the player, in order.
    std::vector<std::string> commands() const {
        // How many "status" and "length" queries are made depends on how long the polling lasts,
        // so they are dropped to keep comparisons stable: {"status", "stop", "length"} gives
        // {"stop"}.
        std::vector<std::string> out;
        for (const std::string& call : player.calls)
            if (call != "status" && call != "length") out.push_back(call);
        return out;
    }

    std::string stored() const {
        return settings::read(state.settingsFile, settings::keys::WinampPath);
    }
    // Gives the entry expected in player.calls. It uses the path as it stands now, so call it
    // after the path has settled. Without arguments no trailing space is added.
    std::string start(const std::string& arguments = {}) const {
        return "start " + state.winampPath.string() + (arguments.empty() ? "" : " " + arguments);
    }

    test::TempDir dir;
    Global::State state;
    platform::RecordingPlayer player;
    platform::ScriptedDialogs dialogs;
    std::function<void()> findWinamp;
    int findWinampShown = 0;

private:
    // Declared last, so it is destroyed first, while the state and the player it works on still
    // exist.
    std::unique_ptr<WinAMP_Control> m_winamp;
};

// The critical form, shown by single operations. When Play itself gives up waiting, the same text
// comes with the N icon.
const std::string kNotFound = "C|Tunesmith|Couldn't find Audacious's Window";

// A running player is not enough: an operation goes by the result of the last FindWinampWindow.
// Each row runs its operation before a look, after a successful one and after a failed one.
TEST_F(PlayerCommandsTest, OperationsOnThePlayerNeedTheWindowFoundLast) {
    struct Row {
        const char* name;
        std::function<void(WinAMP_Control&)> operation;
    };
    const Row rows[] = {
        {"ClearPlaylist", [](WinAMP_Control& w) { w.ClearPlaylist(); }},
        {"GetPlayStatus", [](WinAMP_Control& w) { w.GetPlayStatus(); }},
        {"SendWinampCommand", [](WinAMP_Control& w) { w.SendWinampCommand(WinAMP_Control::Play); }},
    };
    // All rows share one control, so each must begin with no window known. The first has not
    // looked yet, and every later one follows the failed look that ended the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The player runs, but no window has been looked for yet.
        player.running = true;
        player.calls.clear();
        dialogs.clear();
        row.operation(winamp());
        EXPECT_EQ(messages(), std::vector<std::string>{kNotFound});
        EXPECT_TRUE(player.calls.empty());

        // Found, the operation reaches the player; once it has gone, the next look forgets it.
        ASSERT_TRUE(winamp().FindWinampWindow());
        dialogs.clear();
        row.operation(winamp());
        EXPECT_TRUE(dialogs.shown().empty());
        // The full call list is checked, not commands(), because GetPlayStatus only queries and
        // its call would be filtered out there.
        EXPECT_FALSE(player.calls.empty());
        player.running = false;
        EXPECT_FALSE(winamp().FindWinampWindow());
        row.operation(winamp());
        // The dialogs were last found empty before the failed look, so this single message comes
        // from the operation. FindWinampWindow reports failure by its result alone.
        EXPECT_EQ(messages(), std::vector<std::string>{kNotFound});
    }

    // The last row left no window known, so the answer is empty. This call shows a message too,
    // which is why the dialogs are cleared before the Russian text is checked.
    EXPECT_EQ(winamp().GetPlayStatus(), "");
    state.language = "Russian";
    dialogs.clear();
    winamp().ClearPlaylist();
    EXPECT_EQ(messages(), std::vector<std::string>{"C|Tunesmith|Окно Audacious не найдено"});
}

TEST_F(PlayerCommandsTest, TheStatusInWinampsWords) {
    player.running = true;
    ASSERT_TRUE(winamp().FindWinampWindow());
    const std::pair<PlayStatus, const char*> rows[] = {
        {PlayStatus::Playing, "PLAYING"},
        {PlayStatus::Paused, "PAUSED"},
        {PlayStatus::Stopped, "STOPPED"},
    };
    for (const auto& [status, text] : rows) {
        player.playStatus = status;
        EXPECT_EQ(winamp().GetPlayStatus(), text);
    }
}

// StartWinamp asks for a folder only when the path is empty. A path whose file is gone is emptied
// and stored so; a program of no known player keeps its path but is not started; only a known
// player's program is launched.
TEST_F(PlayerCommandsTest, StartingThePlayerLooksAtItsPathFirst) {
    const fs::path audacious = state.winampPath;
    const fs::path vlc = program(dir / "bin" / "vlc");
    const fs::path withPlayer = audacious.parent_path();
    const fs::path withoutPlayer = dir / "empty";
    fs::create_directories(withoutPlayer);
    // What frmFindWinamp does with a folder chosen: the player's program there, stored at once.
    auto choose = [this](const fs::path& folder) {
        return [this, folder] {
            state.winampPath = platform::playerProgramIn(folder);
            settings::write(state.settingsFile, settings::keys::WinampPath,
                            state.winampPath.native());
        };
    };
    struct Row {
        const char* name;
        fs::path path;
        std::function<void()> find;  // what the dialog does; only shown for an empty path
        bool startFails;
        bool started;
        fs::path pathAfter;
        // An empty string and nullptr differ: "" wants the setting to read back as empty, nullptr
        // wants no settings file at all.
        const char* storedAfter;  // nullptr: not written
    };
    const Row rows[] = {
        {"empty, the dialog cancelled", {}, [] {}, false, false, {}, ""},
        {"empty, a folder without the player chosen",
         {},
         choose(withoutPlayer),
         false,
         false,
         {},
         ""},
        {"empty, the player's folder chosen",
         {},
         choose(withPlayer),
         false,
         true,
         audacious,
         audacious.c_str()},
        {"a program that is gone", dir / "gone" / "audacious", {}, false, false, {}, ""},
        {"a program of no known player", vlc, {}, false, false, vlc, nullptr},
        {"the player, which does not start", audacious, {}, true, false, audacious, nullptr},
        {"the player", audacious, {}, false, true, audacious, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With the file gone before each row, its existence afterwards shows whether this row
        // wrote it.
        fs::remove(state.settingsFile);
        state.winampPath = row.path;
        findWinamp = row.find;
        findWinampShown = 0;
        player.startFails = row.startFails;
        player.calls.clear();
        EXPECT_EQ(winamp().StartWinamp(), row.started);
        EXPECT_EQ(findWinampShown, row.path.empty() ? 1 : 0);
        EXPECT_EQ(state.winampPath, row.pathAfter);
        if (row.storedAfter)
            EXPECT_EQ(stored(), row.storedAfter);
        else
            EXPECT_FALSE(fs::exists(state.settingsFile));
        // A start counts as tried even if it fails: "the player, which does not start" returns
        // false, yet its call is recorded. For vlc the path remains but equals the unknown
        // program, so no call is expected.
        const bool tried = !row.pathAfter.empty() && row.pathAfter != vlc;
        EXPECT_EQ(player.calls,
                  tried ? std::vector<std::string>{start()} : std::vector<std::string>{});
        // StartWinamp stays silent on failure. Telling the user is left to PlaySelected.
        EXPECT_TRUE(dialogs.shown().empty());
    }
}

// The selected file exists, so it is the pause and not a missing file that keeps it out of the
// playlist. Play sends one "play" and leaves both old entries in place.
TEST_F(PlayerCommandsTest, PlayWhilePausedOnlyResumes) {
    player.running = true;
    player.playlist = {"/music/a.mp3", "/music/b.mp3"};
    player.playStatus = PlayStatus::Paused;
    const fs::path c = dir / "c.mp3";
    test::writeFile(c, std::string_view("x"));
    PlaySelected(winamp(), c);
    EXPECT_EQ(commands(), std::vector<std::string>{"play"});
    EXPECT_EQ(player.playStatus, PlayStatus::Playing);
    EXPECT_EQ(player.playlist, (std::vector<std::string>{"/music/a.mp3", "/music/b.mp3"}));
}

TEST_F(PlayerCommandsTest, PlayReplacesThePlaylistAndPlaysOnceTheFileHasArrived) {
    // Spaces, Cyrillic letters, an ampersand and quotes in the path show that it reaches the
    // player as it is, without quoting or escaping.
    const fs::path c = dir / "Папка с пробелом" / "трек № 2 & 'x'.mp3";
    fs::create_directories(c.parent_path());
    test::writeFile(c, std::string_view("x"));
    struct Row {
        const char* name;
        bool running;
        PlayStatus status;
    };
    const Row rows[] = {
        {"playing another file", true, PlayStatus::Playing},
        {"stopped", true, PlayStatus::Stopped},
        {"not running", false, PlayStatus::Stopped},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player.running = row.running;
        player.playStatus = row.status;
        player.playlist = {"/music/a.mp3"};
        player.calls.clear();
        // The player answers a while after it starts, and the file reaches its playlist a while
        // after the handing program has ended.
        player.nameDelay = 5;
        // The playlist has just been cleared when the file is handed over, so a "play" sent before
        // it arrives would find nothing to play.
        player.addDelay = 5;
        PlaySelected(winamp(), c);
        // The file is added by running the player's program once more with -e, so a second "start"
        // entry is normal even when the player already runs.
        std::vector<std::string> expected = {"stop", "clear", start("-e " + c.string()), "play"};
        // A player that is not running is launched first, which makes five commands: start, stop,
        // clear, start with -e, play.
        if (!row.running) expected.insert(expected.begin(), start());
        EXPECT_EQ(commands(), expected);
        EXPECT_EQ(player.playlist, std::vector<std::string>{c.string()});
        EXPECT_EQ(player.playStatus, PlayStatus::Playing);
        EXPECT_TRUE(dialogs.shown().empty());
    }
}

// An empty selection and a deleted file are treated alike: stop, clear and play are still sent,
// but no start with -e comes between them, and no message is shown.
TEST_F(PlayerCommandsTest, PlayWithNothingThereAddsNothing) {
    player.running = true;
    player.playlist = {"/music/a.mp3"};
    for (const fs::path& selected : {fs::path(), dir / "deleted.mp3"}) {
        SCOPED_TRACE(selected);
        player.calls.clear();
        PlaySelected(winamp(), selected);
        EXPECT_EQ(commands(), (std::vector<std::string>{"stop", "clear", "play"}));
        EXPECT_TRUE(dialogs.shown().empty());
    }
}

TEST_F(PlayerCommandsTest, PlayTellsWhenThePlayerCannotStartOrDoesNotAnswer) {
    const fs::path file = dir / "a.mp3";
    test::writeFile(file, std::string_view("x"));
    struct Row {
        const char* name;
        fs::path path;
        bool startFails;
        bool takesName;
        const char* message;
    };
    // The rows copy the path before the loop runs. That matters because the first row's missing
    // program empties state.winampPath, and the later rows must put the working one back.
    const Row rows[] = {
        {"no file at the path", dir / "gone" / "audacious", false, true,
         "N|Tunesmith|Couldn't start Audacious"},
        {"the start fails", state.winampPath, true, true, "N|Tunesmith|Couldn't start Audacious"},
        {"started, but never answers", state.winampPath, false, false,
         "N|Tunesmith|Couldn't find Audacious's Window"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.winampPath = row.path;
        player.startFails = row.startFails;
        player.takesName = row.takesName;
        player.calls.clear();
        dialogs.clear();
        PlaySelected(winamp(), file);
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
        // Stop, clear and play must not be sent to a player that did not come up. With no command
        // at all, as for the missing program, the loop has nothing to check.
        for (const std::string& call : commands()) EXPECT_TRUE(call.starts_with("start ")) << call;
    }
    EXPECT_EQ(stored(), "");
}

TEST_F(PlayerCommandsTest, PauseAndStopActOnlyOnARunningPlayer) {
    PausePlayback(winamp());
    StopPlayback(winamp());
    EXPECT_TRUE(player.calls.empty());
    EXPECT_TRUE(dialogs.shown().empty());

    player.running = true;
    player.playlist = {"/music/a.mp3"};
    player.playStatus = PlayStatus::Playing;
    // Pause toggles: Playing becomes Paused, then Playing again. After Stop a further pause is
    // still sent, but the player stays Stopped.
    const std::pair<std::function<void()>, PlayStatus> steps[] = {
        {[this] { PausePlayback(winamp()); }, PlayStatus::Paused},
        {[this] { PausePlayback(winamp()); }, PlayStatus::Playing},
        {[this] { StopPlayback(winamp()); }, PlayStatus::Stopped},
        {[this] { PausePlayback(winamp()); }, PlayStatus::Stopped},
    };
    for (const auto& [step, after] : steps) {
        step();
        EXPECT_EQ(player.playStatus, after);
    }
    EXPECT_EQ(commands(), (std::vector<std::string>{"pause", "pause", "stop", "pause"}));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(PlayerCommandsTest, TheShownFolderIsPlayedOrEnqueuedAsItStands) {
    const fs::path audacious = state.winampPath;
    const fs::path vlc = program(dir / "bin" / "vlc");
    const fs::path folder = "/music/Альбом 1/";
    const std::string cannotStart = "N|Tunesmith|Couldn't start Audacious";
    using Command = void (*)(WinAMP_Control&, const fs::path&);
    struct Row {
        const char* name;
        Command command;
        fs::path path;
        bool startFails;
        // What is expected in the record, so it is filled in for a start that fails as well.
        std::string started;  // "" for no start
        std::string message;
    };
    // Playing passes just the folder, so a program of no known player is launched too. Enqueueing
    // needs -e, which is used only for a known player, so vlc gets no start and the message names
    // it. The folder's final slash is dropped in both.
    const Row rows[] = {
        {"play", PlayFolder, audacious, false, audacious.string() + " /music/Альбом 1", ""},
        {"enqueue", EnqueueFolder, audacious, false, audacious.string() + " -e /music/Альбом 1",
         ""},
        {"play without a path", PlayFolder, {}, false, "", cannotStart},
        {"enqueue without a path", EnqueueFolder, {}, false, "", cannotStart},
        {"play with a program of no known player", PlayFolder, vlc, false,
         vlc.string() + " /music/Альбом 1", ""},
        {"enqueue with a program of no known player", EnqueueFolder, vlc, false, "",
         "N|Tunesmith|Couldn't start Vlc"},
        {"play, the start fails", PlayFolder, audacious, true,
         audacious.string() + " /music/Альбом 1", cannotStart},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.winampPath = row.path;
        player.startFails = row.startFails;
        player.calls.clear();
        dialogs.clear();
        row.command(winamp(), folder);
        // Nothing but the start reaches the player.
        EXPECT_EQ(player.calls, row.started.empty()
                                    ? std::vector<std::string>{}
                                    : std::vector<std::string>{"start " + row.started});
        EXPECT_EQ(messages(), row.message.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{row.message});
    }
}

// All trailing separators go, so "/music//" becomes "/music", but the root stays "/", since
// stripping it would leave no path.
TEST(PlayerFolders, TheFolderWithoutItsFinalSeparator) {
    const std::pair<const char*, const char*> rows[] = {
        {"/music/Альбом 1/", "/music/Альбом 1"},
        {"/music//", "/music"},
        {"/music", "/music"},
        {"/", "/"},
    };
    for (const auto& [folder, expected] : rows) EXPECT_EQ(withoutFinalSeparator(folder), expected);
}

}  // namespace
}  // namespace tsm::winamp
