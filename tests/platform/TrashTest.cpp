// The home trash written by the freedesktop rules, on real files in a temporary data folder:
// files, folders and links go with their own bytes and an info file that gives their way back;
// taken names, items on another file system and the trash itself are handled without losing
// anything.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Shell.h"
#include "platform/Trash.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::platform {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

std::string text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HomeTrash, ItemsGoWithTheirBytesAndAnInfoFileThatLeadsBack) {
    test::TempDir tmp;
    const fs::path data = tmp / "data";  // missing: made on the way, private
    const fs::path music = tmp / "Музыка";
    fs::create_directories(music / "Album" / "CD1");
    writeFile(music / "Album" / "CD1" / "1.mp3", "one");
    writeFile(music / "bad\xff name.mp3", "bad");
    fs::create_symlink("gone", music / "link");

    auto folder = moveToHomeTrash(music / "Album", data);
    ASSERT_TRUE(folder.ok()) << folder.error().description;
    EXPECT_EQ(*folder, data / "Trash" / "files" / "Album");
    EXPECT_EQ(text(data / "Trash" / "files" / "Album" / "CD1" / "1.mp3"), "one");
    EXPECT_FALSE(fs::exists(music / "Album"));
    const std::string info = text(data / "Trash" / "info" / "Album.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + trashInfoPath((music / "Album").native()) +
                                 "\nDeletionDate="))
        << info;
    struct stat st {};
    ASSERT_EQ(::stat((data / "Trash").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A name that is not UTF-8 keeps its bytes, in the trash and, percent-encoded, in its info.
    auto bad = moveToHomeTrash(music / "bad\xff name.mp3", data);
    ASSERT_TRUE(bad.ok()) << bad.error().description;
    EXPECT_EQ(text(data / "Trash" / "files" / "bad\xff name.mp3"), "bad");
    EXPECT_NE(
        text(data / "Trash" / "info" / "bad\xff name.mp3.trashinfo").find("bad%FF%20name.mp3"),
        std::string::npos);

    // A link goes as itself, even when its target is gone.
    ASSERT_TRUE(moveToHomeTrash(music / "link", data).ok());
    EXPECT_TRUE(fs::is_symlink(data / "Trash" / "files" / "link"));

    // A name already in the trash: the next free one.
    fs::create_directories(music / "again" / "Album");
    writeFile(music / "again" / "Album" / "2.mp3", "two");
    auto second = moveToHomeTrash(music / "again" / "Album", data);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, data / "Trash" / "files" / "Album.2");
    EXPECT_TRUE(fs::exists(data / "Trash" / "info" / "Album.2.trashinfo"));
    EXPECT_EQ(text(data / "Trash" / "files" / "Album" / "CD1" / "1.mp3"), "one");
}

TEST(HomeTrash, WhatCannotGoStaysWhereItIs) {
    test::TempDir tmp;
    const fs::path data = tmp / "data";
    EXPECT_EQ(moveToHomeTrash(tmp / "missing", data).error().code, ENOENT);
    // The trash, and what holds it, never go into the trash.
    fs::create_directories(data / "Trash" / "files");
    EXPECT_EQ(moveToHomeTrash(data, data).error().code, EINVAL);
    EXPECT_TRUE(fs::exists(data / "Trash" / "files"));
    // Another file system: nothing is copied, the item stays.
    if (fs::is_directory("/dev/shm")) {
        struct stat a {
        }, b{};
        ::stat("/dev/shm", &a);
        ::stat(tmp.path().c_str(), &b);
        if (a.st_dev != b.st_dev) {
            const fs::path item =
                fs::path("/dev/shm") / ("tsm-trash-" + std::to_string(::getpid()));
            writeFile(item, "x");
            EXPECT_EQ(moveToHomeTrash(item, data).error().code, EXDEV);
            EXPECT_TRUE(fs::exists(item));
            fs::remove(item);
        }
    }
    // No info file is left behind by a move that did not happen.
    EXPECT_TRUE(fs::is_empty(data / "Trash" / "info"));
}

TEST(QtShellTrash, UsesTheHomeTrashOfTheEnvironmentAndMakesItsDataFolder) {
    test::TempHome home;
    const test::TempHome::ProcessScope scope(home);
    const fs::path data = fs::path(*home.env.get("XDG_DATA_HOME"));
    ASSERT_FALSE(fs::exists(data / "Trash"));
    fs::remove_all(data);  // a home that never had a data folder
    const fs::path item = home.home() / "song\xfe.mp3";
    writeFile(item, "s");
    ASSERT_TRUE(QtShell().moveToTrash(item).ok());
    EXPECT_EQ(text(data / "Trash" / "files" / "song\xfe.mp3"), "s");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_FALSE(fs::exists(fs::current_path() / "files"));
}

}  // namespace
}  // namespace tsm::platform
