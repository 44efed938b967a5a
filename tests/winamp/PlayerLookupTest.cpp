// Finding the player: the desktop's MP3 program counts only when its entry is a player; the
// player's profile and name from its program; the texts that name it; the session bus of an
// environment. Fake xdg-mime and desktop entries in a temporary home, a real socket for the bus.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "mainwindow/Captions.h"
#include "platform/Player.h"
#include "platform/PlayerMpris.h"
#include "settings/PlayerPath.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;

// findPlayer asks xdg-mime for the MP3 program, reads that desktop entry and takes the program
// from Exec, but only if Categories lists Player. Each row rewrites the same entry, so the answer
// must follow its present text.
TEST(PlayerLookup, TheDesktopsMp3ProgramCountsOnlyWhenItIsAPlayer) {
    TempHome home;
    // The script answers only this exact query and otherwise exits with 3, so a query worded
    // differently would find no player and fail the rows that expect one.
    home.makeProgram(home.bin() / "xdg-mime",
                     "#!/bin/sh\n[ \"$*\" = \"query default audio/mpeg\" ] || exit 3\n"
                     "echo org.example.App.desktop\n");
    const fs::path program = home.makeProgram(home.bin() / "app");
    const fs::path entry = home.root() / "data/applications/org.example.App.desktop";
    // Player must be a whole item of the list: "Players" and "MediaPlayer" do not count. Nor do a
    // localized Categories[de] or a key in another group. Spaces around the equals sign, a missing
    // final semicolon and the order of the keys make no difference.
    const std::pair<const char*, bool> rows[] = {
        {"[Desktop Entry]\nExec=app %U\nCategories=AudioVideo;Audio;Player;\n", true},
        {"[Desktop Entry]\nExec=app %U\nCategories = Player\n", true},
        {"[Desktop Entry]\nCategories=AudioVideo;Player;Recorder;\nExec=app\n", true},
        {"[Desktop Entry]\nExec=app %U\nCategories=AudioVideo;Audio;AudioVideoEditing;\n", false},
        {"[Desktop Entry]\nExec=app %U\nCategories=Players;MediaPlayer;\n", false},
        {"[Desktop Entry]\nExec=app %U\nCategories[de]=Player;\n", false},
        {"[Desktop Entry]\nExec=app %U\n[Desktop Action play]\nCategories=Player;\n", false},
        {"[Desktop Entry]\nExec=app %U\n", false},
    };
    for (const auto& [text, isPlayer] : rows) {
        SCOPED_TRACE(text);
        writeFile(entry, std::string_view(text));
        EXPECT_EQ(settings::findPlayer(home.settingsFile(), home.env),
                  isPlayer ? program : fs::path());
    }
}

// A profile needs the exact file name, case included, while the shown name is just that file name
// with a capital first letter. So "/opt/Audacious" has a name but no profile, and "audacious.sh"
// keeps its ending.
TEST(PlayerLookup, APlayerIsKnownByItsProgramsName) {
    struct Row {
        const char* program;
        const char* profile;  // nullptr: none
        const char* name;
    };
    const Row rows[] = {
        {"/usr/bin/audacious", "Audacious", "Audacious"},
        {"audacious", "Audacious", "Audacious"},
        {"", "Audacious", "Audacious"},  // no path: the default player
        {"/opt/Audacious", nullptr, "Audacious"},
        {"/usr/bin/audacious.sh", nullptr, "Audacious.sh"},
        {"/usr/bin/vlc", nullptr, "Vlc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const platform::PlayerProfile* profile = platform::findPlayerProfile(row.program);
        // A missing profile and a nullptr in the row both turn into an empty text, so one
        // comparison covers both cases.
        EXPECT_EQ(profile ? profile->name : std::string_view(), row.profile ? row.profile : "");
        EXPECT_EQ(platform::playerName(row.program), row.name);
    }
    EXPECT_EQ(platform::defaultPlayerProfile().address, "org.mpris.MediaPlayer2.audacious");
}

TEST(PlayerLookup, TextsNameThePlayerFoundInPlaceOfWinamp) {
    using mainwindow::playerText;
    namespace texts = mainwindow::texts;
    struct Row {
        mainwindow::Text text;
        const char* language;
        const char* player;
        const char* shown;
    };
    // Both spellings, "WinAMP" and "Winamp", give way to the player's name. With the name
    // "Winamp", or none, the text is left untouched, so "WinAMP" keeps its capitals.
    const Row rows[] = {
        {texts::PlayerWindowNotFound, "English", "Audacious", "Couldn't find Audacious's Window"},
        {texts::PlayerWindowNotFound, "Russian", "Audacious", "Окно Audacious не найдено"},
        {texts::PlayerCannotStart, "English", "Audacious", "Couldn't start Audacious"},
        {texts::PlayerCannotStart, "Russian", "Audacious", "Невозможно запустить Audacious"},
        {{"Добавить всё в список Winamp", "Enqueue in Winamp"},
         "English",
         "Audacious",
         "Enqueue in Audacious"},
        // Winamp's own texts stay as they were written.
        {texts::PlayerWindowNotFound, "English", "Winamp", "Couldn't find WinAMP's Window"},
        {texts::PlayerCannotStart, "English", "", "Couldn't start WinAMP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(playerText(row.text, row.language, row.player).toStdString(), row.shown);
    }
}

// A listening Unix socket, closed when it goes.
class Socket {
public:
    // Binding is what creates the socket file at the path, and it fails if anything already exists
    // there.
    explicit Socket(const fs::path& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte fewer than its size is copied, so the path always
        // ends in a null.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Closing the descriptor does not remove the socket file from its folder.
    ~Socket() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

private:
    int m_fd;
};

// The sources are tried from the weakest up: nothing set, a runtime folder without a bus, a plain
// file named bus, a real socket, and last an explicit address.
TEST(PlayerLookup, TheSessionBusOfAnEnvironment) {
    TempDir dir;
    // The space is deliberate: in a D-Bus address it must be written as %20, as the expected text
    // below shows.
    const fs::path runtime = dir / "run time";
    fs::create_directories(runtime);
    settings::Environment env;
    EXPECT_EQ(platform::sessionBusAddress(env), std::nullopt);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(platform::sessionBusAddress(env), std::nullopt) << "no socket there";
    writeFile(runtime / "bus", std::string_view("not a socket"));
    EXPECT_EQ(platform::sessionBusAddress(env), std::nullopt);
    // The plain file has to go first, or the bind in Socket would fail.
    fs::remove(runtime / "bus");
    Socket socket(runtime / "bus");
    EXPECT_EQ(platform::sessionBusAddress(env),
              QString::fromStdString("unix:path=" + (dir / "run%20time/bus").string()));
    // The explicit address wins although the socket is still there, and it comes back unchanged.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/tmp/dbus-x,guid=1");
    EXPECT_EQ(platform::sessionBusAddress(env), "unix:abstract=/tmp/dbus-x,guid=1");

    // Without a bus no player is found, and nothing is sent anywhere.
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    // Either variable alone would still yield an address, so both are removed before the player is
    // made.
    env.unset("XDG_RUNTIME_DIR");
    platform::MprisPlayer player(env);
    const platform::PlayerProfile& audacious = platform::defaultPlayerProfile();
    EXPECT_FALSE(player.isRunning(audacious));
    EXPECT_EQ(player.status(audacious), std::nullopt);
    EXPECT_FALSE(player.play(audacious));
    EXPECT_EQ(player.playlistLength(audacious), std::nullopt);
}

}  // namespace
}  // namespace tsm::test
