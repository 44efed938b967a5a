// The media player's path: the stored one, and the desktop's MP3 program found through a fake
// xdg-mime, fake desktop entries and fake programs in a temporary home. The real xdg-mime and the
// real desktop entries are never seen: PATH and the XDG data folders point into the test folder.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/Global.h"
#include "settings/PlayerPath.h"
#include "settings/SettingsKeys.h"
#include "support/TempHome.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using namespace std::chrono_literals;

// A fake xdg-mime that answers the one query the program asks, and fails any other.
std::string fakeXdgMime(const std::string& answer) {
    // The shell joins its arguments with blanks in $*, so one comparison checks the whole query.
    // The answer stands in single quotes and must not hold one itself. The noise on the error
    // stream must not turn up in the result.
    return "#!/bin/sh\n[ \"$*\" = \"query default audio/mpeg\" ] || exit 3\necho '" + answer +
           "'\necho noise >&2\n";
}

TEST(PlayerPath, AStoredPathIsKeptWhileItNamesAFile) {
    TempHome home;
    const fs::path player = home.makeProgram(home.root() / "opt" / "плеер");
    settings::write(home.settingsFile(), keys::WinampPath, player.string());
    EXPECT_EQ(settings::findPlayer(home.settingsFile(), home.env), player);

    // Three kinds of stale path: nothing there, a folder instead of a file, and a Windows path
    // that names no file here.
    for (const std::string& stale : {(home.root() / "gone").string(), home.root().string(),
                                     std::string("C:\\Program Files\\Winamp\\winamp.exe")}) {
        SCOPED_TRACE(stale);
        settings::write(home.settingsFile(), keys::WinampPath, stale);
        EXPECT_EQ(settings::storedPlayerPath(home.settingsFile()), fs::path());
        // This home has no xdg-mime, so the search that follows a stale path finds nothing and the
        // result is empty.
        EXPECT_EQ(settings::findPlayer(home.settingsFile(), home.env), fs::path());
    }
}

TEST(PlayerPath, AStalePathGivesWayToTheDesktopsMp3ProgramAndIsNotWrittenBack) {
    TempHome home;
    // The chain under test: xdg-mime names the entry, the entry's Exec line names fakeplayer, and
    // PATH leads to the program.
    home.makeProgram(home.bin() / "xdg-mime", fakeXdgMime("org.example.Player.desktop"));
    const fs::path entry = home.makeDesktopEntry(
        home.root() / "data/applications/org.example.Player.desktop", "fakeplayer --enqueue %U");
    writeFile(entry, concat({readFile(entry), bytesOf("Categories=AudioVideo;Audio;Player;\n")}));
    const fs::path player = home.makeProgram(home.bin() / "fakeplayer");
    const std::string stale = (home.root() / "deleted" / "player").string();
    settings::write(home.settingsFile(), keys::WinampPath, stale);
    // Taken after the stale path is stored and before the start, so the comparison below covers
    // everything the start might write.
    const Bytes before = readFile(home.settingsFile());

    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(state.winampPath, player);
    EXPECT_TRUE(bytesEqual(before, readFile(home.settingsFile())));
    EXPECT_EQ(settings::read(home.settingsFile(), keys::WinampPath), stale);

    // Looked up in the background, the answer is the same once it is awaited.
    Global::State background;
    // The first state still holds the lock of the running instance. It is handed over so that the
    // second start in the same process can also end in Started.
    background.instanceLock = std::move(state.instanceLock);
    ASSERT_EQ(
        Global::Main(background, home.programFolder(), home.env, {.playerInBackground = true}),
        Global::StartResult::Started);
    // The path is checked only after this call, since until then the search may still be running.
    Global::awaitPlayer(background);
    EXPECT_EQ(background.winampPath, player);
    Global::awaitPlayer(background);  // nothing pending any more
    EXPECT_EQ(background.winampPath, player);
}

TEST(PlayerPath, DesktopEntriesAreFoundInTheXdgDataFoldersInOrder) {
    TempHome home;
    const fs::path a = home.makeProgram(home.bin() / "a");
    const fs::path b = home.makeProgram(home.bin() / "b");
    home.makeDesktopEntry(home.root() / "sysdata1/applications/both.desktop", "a");
    home.makeDesktopEntry(home.root() / "sysdata2/applications/both.desktop", "b");
    home.makeDesktopEntry(home.root() / "sysdata2/applications/second.desktop", "b");
    // An entry in a subfolder is known by its path with "-" for the slash: vendor/player.desktop
    // is asked for as vendor-player.desktop.
    home.makeDesktopEntry(home.root() / "data/applications/vendor/player.desktop", "a %f");
    home.makeDesktopEntry(home.root() / "data/applications/nothing.desktop", "missing %U");

    // The name with "../" would reach a real file if it were simply joined to the folder, and it
    // must be refused all the same. "both" fails for lack of the .desktop ending.
    const std::pair<const char*, std::optional<fs::path>> rows[] = {
        {"both.desktop", a},
        {"second.desktop", b},
        {"vendor-player.desktop", a},
        {"nothing.desktop", std::nullopt},  // its program is not on PATH
        {"absent.desktop", std::nullopt},
        {"../applications/both.desktop", std::nullopt},
        {"both", std::nullopt},
    };
    for (const auto& [name, expected] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(settings::desktopEntryProgram(name, home.env), expected);
    }

    // Own entries come before the system's.
    home.makeDesktopEntry(home.root() / "data/applications/both.desktop", "b");
    // The same name gave a before; the entry just added in the data folder now wins over both
    // system folders.
    EXPECT_EQ(settings::desktopEntryProgram("both.desktop", home.env), b);
}

TEST(PlayerPath, TheProgramOfAnExecLine) {
    struct Row {
        const char* exec;
        std::vector<std::string> args;
        std::optional<std::string> program;
    };
    // Field codes vanish: "--name=%c" keeps "--name=", a lone %i leaves no argument, and %% gives
    // one percent sign. After env the assignment is passed over, so the program is mpv. The sh row
    // is unescaped twice: \\" becomes \" as a string of the entry file and then a plain quote
    // inside the quoted argument. An empty first argument names no program, and an open quote
    // spoils the whole line.
    const Row rows[] = {
        {"vlc --started-from-file %U", {"vlc", "--started-from-file"}, "vlc"},
        {"\"/opt/My Player/player\" %F", {"/opt/My Player/player"}, "/opt/My Player/player"},
        {"env GTK_THEME=Adwaita mpv --player-operation-mode=pseudo-gui -- %U",
         {"env", "GTK_THEME=Adwaita", "mpv", "--player-operation-mode=pseudo-gui", "--"},
         "mpv"},
        {"player --name=%c 100%% %i", {"player", "--name=", "100%"}, "player"},
        {"player\\s%U", {"player"}, "player"},  // "\s" is a blank, so it separates
        {R"(sh -c "echo \\"a\\$b\\"")", {"sh", "-c", "echo \"a$b\""}, "sh"},
        {"\"\" x", {"", "x"}, std::nullopt},
        {"\"unterminated %U", {}, std::nullopt},
        {"  %U  ", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exec);
        EXPECT_EQ(settings::splitExec(row.exec), row.args);
        EXPECT_EQ(settings::execProgram(row.exec), row.program);
    }
}

TEST(PlayerPath, OnlyTheDesktopEntryGroupsExecLineCounts) {
    TempDir dir;
    // Exec of an action group is ignored whether it stands before or after the main group.
    // Executable and TryExec only contain the name and must not match, and a line before any group
    // does not count.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"[Desktop Entry]\nName=P\nExec = player %U \n[Desktop Action new]\nExec=other\n",
         "player %U"},
        {"[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=player\n", "player"},
        {"[Desktop Entry]\nExecutable=x\nTryExec=y\n# Exec=z\n", std::nullopt},
        {"Exec=outside\n", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        writeFile(dir / "p.desktop", std::string_view(text));
        EXPECT_EQ(settings::readExec(dir / "p.desktop"), expected);
    }
}

TEST(PlayerPath, ProgramsAreResolvedOnPathToExecutableFiles) {
    TempHome home;
    fs::create_directories(home.root() / "bin2");
    writeFile(home.bin() / "player", std::string_view("not executable"));
    const fs::path second = home.makeProgram(home.root() / "bin2" / "player");
    // The search has to pass a relative folder, a file of the right name that is not executable,
    // and an empty entry, which a shell would take as the current folder, before it reaches bin2.
    home.env.set("PATH",
                 "relative:" + home.bin().string() + "::" + (home.root() / "bin2").string());
    EXPECT_EQ(settings::findProgram("player", home.env), second);
    EXPECT_EQ(settings::findProgram(second.string(), home.env), second);
    // A name with a slash is not looked up on PATH, and a relative one is refused; the absolute
    // path above is accepted because its file is executable.
    EXPECT_EQ(settings::findProgram("bin2/player", home.env), std::nullopt);
    EXPECT_EQ(settings::findProgram((home.bin() / "player").string(), home.env), std::nullopt);
    EXPECT_EQ(settings::findProgram("missing", home.env), std::nullopt);
}

TEST(PlayerPath, AskingXdgMime) {
    TempHome home;
    EXPECT_EQ(settings::defaultDesktopEntry("audio/mpeg", home.env), std::nullopt)
        << "no xdg-mime on PATH";

    const fs::path xdgMime = home.bin() / "xdg-mime";
    // Of a list only the first name counts, without its blanks. The script that ends with status 1
    // gives nothing although it printed a name.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {fakeXdgMime("vlc.desktop"), "vlc.desktop"},
        {fakeXdgMime("  mpv.desktop;vlc.desktop;"), "mpv.desktop"},
        {fakeXdgMime(""), std::nullopt},
        {"#!/bin/sh\necho vlc.desktop\nexit 1\n", std::nullopt},
        // The child gets the environment it was given, not the test's own.
        {"#!/bin/sh\necho \"$TSM_MARK.desktop\"\n", "marked.desktop"},
    };
    // Set in the home's environment only, so "marked" can reach the script by no other way.
    home.env.set("TSM_MARK", "marked");
    for (const auto& [script, expected] : rows) {
        SCOPED_TRACE(script);
        home.makeProgram(xdgMime, script);
        EXPECT_EQ(settings::defaultDesktopEntry("audio/mpeg", home.env), expected);
    }
}

// Reads the first three fields of the process's stat file, split at blanks, so the program's name
// must hold none, as "(sleep)" does. A zombie counts as dead: it has ended and only waits to be
// collected, though its number still exists.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return false;
    return state != "Z" && state != "X";
}

TEST(PlayerPath, AHangingXdgMimeIsKilledWithItsChildren) {
    TempHome home;
    const fs::path pidFile = home.root() / "sleeper.pid";
    // The script starts a child, notes its number and waits for it, so both hang. Killing the
    // shell alone would leave the child running for its 60 seconds. The full path of sleep is
    // needed because PATH points into the test folder.
    home.makeProgram(home.bin() / "xdg-mime",
                     "#!/bin/sh\n/bin/sleep 60 &\necho $! > '" + pidFile.string() + "'\nwait\n");
    EXPECT_EQ(settings::defaultDesktopEntry("audio/mpeg", home.env, 500ms), std::nullopt);

    std::ifstream in(pidFile);
    pid_t sleeper = 0;
    // Without a number from the script the checks below would look at process 0.
    ASSERT_TRUE(in >> sleeper);
    // SIGKILL has been sent; give the kernel a moment to carry it out before looking.
    for (int i = 0; i < 500 && alive(sleeper); ++i) std::this_thread::sleep_for(10ms);
    // The loop waits at most 500 times 10 ms, about 5 seconds, so a sleep of 60 seconds that
    // simply ran out cannot pass for a killed one.
    EXPECT_FALSE(alive(sleeper));
    // Ends the child when the check has failed, so that it does not outlive the test.
    if (alive(sleeper)) ::kill(sleeper, SIGKILL);
}

}  // namespace
}  // namespace tsm::test
