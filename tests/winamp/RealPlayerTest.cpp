// The player link against a real Audacious, headless on a private session bus: the status after
// each command of Play, Pause and Stop, a file and folders handed over with Cyrillic names and
// blanks, the messages when the player cannot be started or found, and that every player started
// is ended by its id.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/PlayerMpris.h"
#include "settings/SettingsKeys.h"
#include "support/HeadlessPlayer.h"
#include "support/TestSupport.h"
#include "winamp/PlayerCommands.h"
#include "winamp/WinAMP_Control.h"

namespace tsm::winamp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HeadlessPlayer;

// Fixture that gives each test its own player process, settings and recorded dialogs. Members are
// destroyed in reverse order, so the link goes before the MPRIS client it was given by reference,
// and the player itself goes last.
class RealPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets the null
        // link and client that are left here.
        if (!player.unavailable().empty()) GTEST_SKIP() << player.unavailable();
        music = player.root() / "music";
        fs::create_directories(music);
        state.settingsFile = player.root() / "tsm.ini";
        state.language = "English";
        state.winampPath = player.wrapper();
        mpris = std::make_unique<platform::MprisPlayer>(player.env());
        makeLink(5s);
    }

    // Replaces the link by one with another waiting time. The tests that expect an answer keep the
    // 5 s from SetUp; a test that expects none can take a short wait and fail quickly.
    void makeLink(std::chrono::milliseconds windowWait) {
        WinAMP_Control::Options options;
        options.windowWait = windowWait;
        winamp = std::make_unique<WinAMP_Control>(state, *mpris, std::move(options));
    }

    // Creates a silent MP3 under the music folder, with the folders its relative name asks for.
    // The default of 30 s keeps a song playing while a test checks the status, which a very short
    // file could not.
    fs::path song(const fs::path& relative, int seconds = 30) {
        const fs::path path = music / relative;
        fs::create_directories(path.parent_path());
        test::writeSilentMp3(path, seconds);
        return path;
    }

    // Commands take effect in another process, so the status is polled and not read once. False
    // means that it did not turn up in the waiting time.
    bool statusBecomes(const std::string& status) {
        return HeadlessPlayer::waitUntil([&] { return player.status() == status; });
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& shown : dialogs.shown()) out.push_back(shown.text.toStdString());
        return out;
    }

    HeadlessPlayer player;
    fs::path music;
    Global::State state;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<platform::MprisPlayer> mpris;
    std::unique_ptr<WinAMP_Control> winamp;
};

// One player goes through the whole cycle, so each step depends on the state the step before left
// behind. The playlist length stays 1 throughout, which shows that Play replaces the list or
// resumes and does not append.
TEST_F(RealPlayerTest, PlayPauseAndStopSteerThePlayer) {
    const fs::path first = song("first.mp3");
    const fs::path second = song("Папка с пробелом/трек № 2 & 'x'.mp3");

    // Not running: Play starts the player, which then plays the file.
    ASSERT_FALSE(player.running());
    PlaySelected(*winamp, first);
    ASSERT_TRUE(statusBecomes("Playing")) << player.status();
    EXPECT_EQ(player.currentFile(), first);
    EXPECT_EQ(player.length(), 1);
    // "Playing" alone does not prove that time passes, so the position is sampled once and must
    // then grow beyond that sample.
    const unsigned started = player.timeMs();
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.timeMs() > started; }))
        << "the position stays at " << started;

    PausePlayback(*winamp);
    EXPECT_TRUE(statusBecomes("Paused")) << player.status();
    // Play while paused resumes the same file; the playlist stays.
    PlaySelected(*winamp, second);
    EXPECT_TRUE(statusBecomes("Playing")) << player.status();
    EXPECT_EQ(player.currentFile(), first);
    EXPECT_EQ(player.length(), 1);
    // Pause toggles, as Winamp's button does.
    PausePlayback(*winamp);
    EXPECT_TRUE(statusBecomes("Paused")) << player.status();
    PausePlayback(*winamp);
    EXPECT_TRUE(statusBecomes("Playing")) << player.status();

    // Play while playing another file: that file alone, playing.
    PlaySelected(*winamp, second);
    // The status was "Playing" before this command too, with the first file. Only the change of
    // file shows that the command arrived, so it is awaited before the status is checked.
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.currentFile() == second; }))
        << player.currentFile();
    EXPECT_TRUE(statusBecomes("Playing")) << player.status();
    EXPECT_EQ(player.length(), 1);

    StopPlayback(*winamp);
    EXPECT_TRUE(statusBecomes("Stopped")) << player.status();
    PausePlayback(*winamp);  // stopped stays stopped
    EXPECT_EQ(player.status(), "Stopped");

    // Play when stopped plays the file again.
    PlaySelected(*winamp, first);
    EXPECT_TRUE(statusBecomes("Playing")) << player.status();
    EXPECT_EQ(player.currentFile(), first);
    EXPECT_EQ(player.length(), 1);
    // The text after << is evaluated only when the expectation fails, that is when a message
    // exists, so front() is not called on an empty vector.
    EXPECT_TRUE(dialogs.shown().empty()) << messages().front();
}

// The names hold quotes, "&", "$HOME", blanks and Cyrillic letters, which a shell or a wrong
// encoding would change. Comparing the player's current file with the original path shows that
// none of them was altered on the way.
TEST_F(RealPlayerTest, FilesAndFoldersReachThePlayerWithTheirNamesAsTheyStand) {
    const fs::path single = song("Сборник/трек «один» 'x' & $HOME.mp3");
    const fs::path album = music / "Альбом с пробелом";
    const fs::path first = song("Альбом с пробелом/01 первая.mp3");
    song("Альбом с пробелом/02 вторая.mp3");
    // The player is started by the test and not by Play, so the link has to find a player that
    // already runs before commands can be sent to it.
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(winamp->FindWinampWindow());

    ASSERT_TRUE(winamp->EnqueueInWinamp(single));
    // Enqueuing is not finished when the call returns. Waiting for a list longer than 0 makes sure
    // that Play has an entry to work on.
    EXPECT_TRUE(winamp->WaitForPlaylistLongerThan(0));
    EXPECT_EQ(player.length(), 1);
    winamp->SendWinampCommand(WinAMP_Control::Play);
    ASSERT_TRUE(statusBecomes("Playing"));
    EXPECT_EQ(player.currentFile(), single);

    // Enqueued, the folder's files join the playlist; playback goes on.
    EnqueueFolder(*winamp, album.string() + "/");
    // The single file and the two of the folder make 3.
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.length() == 3; })) << player.length();
    EXPECT_EQ(player.status(), "Playing");
    EXPECT_EQ(player.currentFile(), single);

    // Played, the folder takes the playlist's place.
    PlayFolder(*winamp, album.string() + "/");
    // As the single file is still playing, the folder's first file is awaited before the status
    // and the new length of 2 are looked at.
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.currentFile() == first; }))
        << player.currentFile();
    EXPECT_TRUE(statusBecomes("Playing"));
    EXPECT_EQ(player.length(), 2);
    EXPECT_TRUE(dialogs.shown().empty()) << messages().front();
}

// Each row sets up one way for the start to fail and names the one message expected and what the
// settings file holds afterwards.
TEST_F(RealPlayerTest, PlayTellsWhenThePlayerCannotStartOrCannotBeFound) {
    const fs::path file = song("a.mp3", 2);
    const fs::path bin = player.root() / "other";
    fs::create_directories(bin);
    const fs::path quiet = bin / "audacious";
    struct Row {
        const char* name;
        const char* script;  // nullptr: no file
        mode_t mode;
        const char* message;
        const char* stored;  // nullptr: not written
    };
    // The mode separates the last two rows, whose scripts are equal: 0644 has no execute bit, so
    // the start itself fails, while 0755 starts, exits at once and leaves no player to be found.
    const Row rows[] = {
        {"no program at the path", nullptr, 0, "Couldn't start Audacious", ""},
        {"a file that cannot run", "#!/bin/sh\nexit 0\n", 0644, "Couldn't start Audacious",
         nullptr},
        {"a program that ends without answering", "#!/bin/sh\nexit 0\n", 0755,
         "Couldn't find Audacious's Window", nullptr},
    };
    // The last row waits this time out in full, since its program never answers.
    makeLink(300ms);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leftovers of the row before would falsify this one: an old script would stand in for the
        // missing program, and an old settings file would look like one written now.
        fs::remove(quiet);
        fs::remove(state.settingsFile);
        if (row.script) {
            test::writeFile(quiet, std::string_view(row.script));
            ::chmod(quiet.c_str(), row.mode);
        }
        state.winampPath = quiet;
        dialogs.clear();
        PlaySelected(*winamp, file);
        // Comparing whole vectors also catches a second message, not only a wrong one.
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
        if (row.stored)
            EXPECT_EQ(settings::read(state.settingsFile, settings::keys::WinampPath), row.stored);
        else
            EXPECT_FALSE(fs::exists(state.settingsFile));
    }
    // Nothing runs: Pause and Stop say nothing.
    state.winampPath = player.wrapper();
    // Drops the message of the last row, which would otherwise count against Pause and Stop.
    dialogs.clear();
    PausePlayback(*winamp);
    StopPlayback(*winamp);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(player.running());
}

// Uses no fixture, because the player has to be destroyed inside the test body for the checks that
// follow it.
TEST(RealPlayerProcesses, EveryPlayerStartedIsEndedByItsId) {
    std::vector<pid_t> players;
    pid_t bus = -1;
    {
        // The destructor at the end of this block ends the processes. Their ids are therefore
        // copied to the outer variables before it.
        HeadlessPlayer player;
        if (!player.unavailable().empty()) GTEST_SKIP() << player.unavailable();
        const fs::path folder = player.root() / "music";
        fs::create_directories(folder);
        test::writeSilentMp3(folder / "a.mp3", 30);
        Global::State state;
        state.settingsFile = player.root() / "tsm.ini";
        state.winampPath = player.wrapper();
        platform::ScriptedDialogs dialogs;
        platform::MprisPlayer mpris(player.env());
        WinAMP_Control winamp(state, mpris);
        PlaySelected(winamp, folder / "a.mp3");
        EnqueueFolder(winamp, folder);
        // The same song is counted twice, once played as a file and once enqueued with its folder.
        // Waiting for both also makes sure that the helper processes have been started before they
        // are listed.
        ASSERT_TRUE(HeadlessPlayer::waitUntil([&] { return player.length() == 2; }));
        players = player.startedPlayers();
        bus = player.busPid();
        // The one that plays, and the two that handed a path over to it.
        EXPECT_EQ(players.size(), 3u);
        EXPECT_TRUE(test::processAlive(players.front()));
    }
    for (const pid_t pid : players) EXPECT_FALSE(test::processAlive(pid)) << pid;
    EXPECT_FALSE(test::processAlive(bus));
}

}  // namespace
}  // namespace tsm::winamp
