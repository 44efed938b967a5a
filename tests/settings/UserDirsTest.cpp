// The XDG user directories: the lines of user-dirs.dirs as the desktop writes them and as users
// edit them, the file's place, and the folders the program takes when it is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "settings/UserDirs.h"
#include "support/TempHome.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;

// Each row is the text of a whole file, parsed without the disk or the environment: home is handed
// in and stands for $HOME. A line whose value cannot be used leaves the result as it was, so A
// followed by the relative Music still gives home / "A", while Music alone gives nothing.
TEST(UserDirs, ParsesTheLinesOfUserDirsDirs) {
    const fs::path home = "/home/иван";
    struct Row {
        const char* name;
        const char* text;
        // std::nullopt means that no line gave a usable folder; the parser itself puts no other
        // folder in its place.
        std::optional<fs::path> expected;
    };
    const Row rows[] = {
        {"as written by the desktop", "# comment\nXDG_MUSIC_DIR=\"$HOME/Музыка\"\n",
         home / "Музыка"},
        {"braced $HOME", "XDG_MUSIC_DIR=\"${HOME}/Music\"\n", home / "Music"},
        {"$HOME alone", "XDG_MUSIC_DIR=\"$HOME/\"\n", home},
        {"absolute path", "XDG_MUSIC_DIR=\"/srv/mp3/\"\n", "/srv/mp3"},
        {"escaped quote and blanks", "XDG_MUSIC_DIR=\"$HOME/My \\\"Best\\\" Music\"\n",
         home / "My \"Best\" Music"},
        {"blanks around = and CR LF", "  XDG_MUSIC_DIR = \"$HOME/Music\"\r\n", home / "Music"},
        {"bare value", "XDG_MUSIC_DIR=$HOME/Music # mine\n", home / "Music"},
        {"the later line counts", "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n",
         home / "B"},
        {"a relative path is ignored", "XDG_MUSIC_DIR=\"Music\"\n", std::nullopt},
        {"an invalid later line keeps the earlier",
         "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"Music\"\n", home / "A"},
        {"$HOMEWORK is not $HOME", "XDG_MUSIC_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"unclosed quote", "XDG_MUSIC_DIR=\"$HOME/Music\n", std::nullopt},
        {"commented out", "# XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"another name only", "XDG_MUSIC_DIRS=\"$HOME/x\"\nXDG_DESKTOP_DIR=\"$HOME/y\"\n",
         std::nullopt},
        {"no trailing newline", "XDG_MUSIC_DIR=\"$HOME/Music\"", home / "Music"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings::parseUserDir(row.text, "XDG_MUSIC_DIR", home), row.expected);
    }
}

TEST(UserDirs, TheFileIsFoundThroughXdgConfigHomeElseHome) {
    TempHome home;
    fs::create_directories(home.root() / "elsewhere");
    writeFile(home.root() / "elsewhere" / "user-dirs.dirs",
              std::string_view("XDG_DESKTOP_DIR=\"$HOME/Стол\"\n"));
    home.env.set("XDG_CONFIG_HOME", (home.root() / "elsewhere").string());
    // The file lies outside the home folder, yet $HOME in it expands to the home of the
    // environment, not to the file's own folder.
    EXPECT_EQ(settings::userDir(home.env, "XDG_DESKTOP_DIR"), home.home() / "Стол");

    home.env.set("XDG_CONFIG_HOME", "relative/config");  // ignored, as the XDG rules say
    home.writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    // The first file is still on the disk, so Desk instead of Стол shows that the relative
    // XDG_CONFIG_HOME was passed over.
    EXPECT_EQ(settings::userDir(home.env, "XDG_DESKTOP_DIR"), home.home() / "Desk");

    home.env.unset("HOME");
    // Without HOME the test has no path of its own to compare with, so it checks only that the
    // answer is absolute.
    EXPECT_TRUE(settings::homeFolder(home.env).is_absolute());
}

TEST(UserDirs, WithoutAFileOrAFolderTheHomeFolderStandsIn) {
    TempHome home;
    // These three checks need a home without user-dirs.dirs, so they come before writeUserDirs.
    EXPECT_EQ(settings::userDir(home.env, "XDG_MUSIC_DIR"), std::nullopt);
    EXPECT_EQ(settings::musicFolder(home.env), home.home());
    EXPECT_EQ(settings::desktopFolder(home.env), home.home());

    home.writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    // The file names both folders but only Desktop is created, which is what separates the two
    // answers below.
    fs::create_directories(home.home() / "Desktop");
    EXPECT_EQ(settings::desktopFolder(home.env), home.home() / "Desktop");
    EXPECT_EQ(settings::musicFolder(home.env), home.home()) << "named but not there";
}

}  // namespace
}  // namespace tsm::test
