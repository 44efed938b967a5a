// Folder keys: case kept where the file system keeps it, folded below the mount point where it
// does not, bytes that are not UTF-8 kept; and the way back from a key to the folder on disk,
// the Desktop and folded names included.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/FolderKeys.h"
#include "support/TestSupport.h"

namespace tsm::browser {
namespace {

namespace fs = std::filesystem;

Volume volume(fs::path path, bool ignoresCase) {
    Volume v;
    v.path = path;
    v.mountPoint = std::move(path);
    v.ignoresCase = ignoresCase;
    return v;
}

TEST(FolderKeys, KeepCaseWhereTheFileSystemKeepsItAndFoldBelowTheMountPointElsewhere) {
    const FolderKeys keys("/home/alice/Desktop",
                          {volume("/", false), volume("/media/Alice/USB", true),
                           volume("/media/Alice/USB/Inner", false)});
    const std::pair<std::string, std::string> rows[] = {
        {"/", "/"},
        {"/home/alice/Music", "/home/alice/Music/"},
        {"/home/alice/Music/", "/home/alice/Music/"},
        {"/home/alice//Music/./Rock", "/home/alice/Music/Rock/"},
        {"/media/Alice/USB", "/media/Alice/USB/"},
        {"/media/Alice/USB/Музыка/ROCK", "/media/Alice/USB/музыка/rock/"},
        {"/media/Alice/USBX/Music", "/media/Alice/USBX/Music/"},  // another folder, not the mount
        {"/media/Alice/USB/Inner/Keep", "/media/Alice/USB/Inner/Keep/"},
        {"/media/Alice/USB/Bad\xff/Name", "/media/Alice/USB/Bad\xff/name/"},
        {"/home/alice/\xc0\xaf", "/home/alice/\xc0\xaf/"},
    };
    for (const auto& [path, key] : rows) EXPECT_EQ(keys.key(path), key) << path;
    EXPECT_EQ(keys.fileKey("/media/Alice/USB/Song.MP3"), "/media/Alice/USB/song.mp3");
    EXPECT_EQ(keys.fileKey("/home/alice/Song.MP3"), "/home/alice/Song.MP3");
    // A listing's shortcut gives the same keys from the folder's key.
    for (const char* folder : {"/media/Alice/USB", "/media/Alice/USB/Музыка", "/home/alice",
                               "/media/Alice/USB/Inner", "/"})
        for (const char* name : {"Song.MP3", "Bad\xff.mp3", "Ёлка.mp3"})
            EXPECT_EQ(FolderKeys::fileKeyIn(keys.key(folder), name, keys.ignoresCase(folder)),
                      keys.fileKey(std::string(folder) + "/" + name))
                << folder << " " << name;
    EXPECT_TRUE(keys.ignoresCase("/media/Alice/USB/x"));
    EXPECT_FALSE(keys.ignoresCase("/media/Alice/USB/Inner"));
}

TEST(FolderKeys, AKeyUsedAsAPathNamesTheFolderOnDisk) {
    test::TempDir tmp;
    const fs::path stick = tmp / "stick";
    fs::create_directories(stick / "Музыка" / "Rock");
    fs::create_directories(tmp / "Desktop");
    fs::create_directories(tmp / "Plain" / "Case");
    const FolderKeys keys(tmp / "Desktop", {volume("/", false), volume(stick, true)});

    EXPECT_EQ(keys.toPath("Desktop"), tmp / "Desktop");
    EXPECT_EQ(keys.toPath(keys.key(tmp / "Plain" / "Case")), tmp / "Plain" / "Case");
    // This file system is case-sensitive although the volume says otherwise: the folded key
    // still finds the folders by their own names.
    const std::string key = keys.key(stick / "Музыка" / "Rock");
    EXPECT_EQ(key, (stick / "музыка" / "rock").string() + "/");
    EXPECT_EQ(keys.toPath(key), stick / "Музыка" / "Rock");
    // A folder that is not there keeps the rest of the key as it stands.
    EXPECT_EQ(keys.toPath(keys.key(stick / "Музыка" / "Gone" / "Deep")),
              stick / "Музыка" / "gone" / "deep");
    EXPECT_EQ(displayText("Bad\xff"), "Bad\uFFFD");
}

}  // namespace
}  // namespace tsm::browser
