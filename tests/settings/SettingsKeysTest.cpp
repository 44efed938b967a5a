// The key table and its typed reads (flags, booleans, whole numbers) on real settings files, and
// where the settings file lives: beside the program or in the user's configuration folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Unicode.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsLocation.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;

// Section and name are case-folded before they enter the set, so two entries that differ only in
// letter case count as the same key.
TEST(SettingsKeys, EveryKeyIsListedOnce) {
    std::set<std::pair<std::u32string, std::u32string>> seen;
    for (const settings::Key& key : settings::allKeys()) {
        SCOPED_TRACE(std::string(key.section) + "/" + std::string(key.name));
        // emplace leaves the set alone when the pair is already there and reports false in second,
        // which is how a duplicate shows.
        EXPECT_TRUE(
            seen.emplace(unicode::foldCase(key.section), unicode::foldCase(key.name)).second);
    }
    // The other direction: a constant that code uses by name must also stand in the table. The set
    // built above is looked up with the same folding, and elements 0 and 4 of MaskPart show that
    // the array's entries are listed one by one.
    for (const settings::Key* key :
         {&keys::StartFolder, &keys::Language, &keys::FormTop, &keys::RenameAll, &keys::SubDir,
          &keys::OnlyMP3, &keys::Bitrate, &keys::MaskPart[0], &keys::MaskPart[4]}) {
        SCOPED_TRACE(std::string(key->section) + "/" + std::string(key->name));
        EXPECT_TRUE(seen.count({unicode::foldCase(key->section), unicode::foldCase(key->name)}));
    }
}

TEST(SettingsKeys, WithoutASettingsFileEveryKeyReadsItsDefault) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    struct Row {
        const settings::Key& key;
        const char* expected;
    };
    // The expected values are the raw text of the defaults. The spaces round the dash in " - " are
    // part of the value, so a read that trims them fails here.
    const Row rows[] = {
        {keys::FormTop, "1000"},    {keys::FormLeft, "1000"},   {keys::FormWidth, "8000"},
        {keys::FormHeight, "5000"}, {keys::Splitter, "2500"},   {keys::Language, "Russian"},
        {keys::MaskPart[0], "0"},   {keys::MaskPart[1], "0"},   {keys::MaskPart[2], "0"},
        {keys::MaskPart[3], "0"},   {keys::MaskPart[4], " - "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key.name));
        EXPECT_EQ(settings::read(file, row.key), row.expected);
    }
    // Checked after the reads: looking up a default must not create the file.
    EXPECT_FALSE(fs::exists(file));
}

TEST(SettingsKeys, TypedReadsOfStoredValues) {
    struct Row {
        const char* stored;
        bool flag;
        std::optional<bool> boolean;
        std::optional<long long> integer;
    };
    // One text, three readings. A flag is true only for the number 1, so "2" and "True" give
    // false. A boolean takes True and False in any letter case and also numbers, where anything
    // but zero is true, even "4.5". An integer needs a whole number: "4.5" and "12abc" give
    // nullopt, while " 1 " still reads as 1.
    const Row rows[] = {
        {"1", true, true, 1},
        {"0", false, false, 0},
        {"2", false, true, 2},
        {"-1", false, true, -1},
        {" 1 ", true, true, 1},
        {"True", false, true, std::nullopt},
        {"tRUE", false, true, std::nullopt},
        {"False", false, false, std::nullopt},
        {"FALSE", false, false, std::nullopt},
        {"yes", false, std::nullopt, std::nullopt},
        {"4.5", false, true, std::nullopt},
        {"12abc", false, std::nullopt, std::nullopt},
        {"1000000", false, true, 1000000},
    };
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.stored + "\"");
        // The file is shared by the rows, so all three keys are overwritten before they are read.
        // Stored text that does not parse gives nullopt and not the key's default: "yes" under
        // RenameAll is nullopt, although the default of RenameAll is true.
        settings::write(file, keys::OnlyMP3, row.stored);
        settings::write(file, keys::RenameAll, row.stored);
        settings::write(file, keys::FormTop, row.stored);
        EXPECT_EQ(settings::readFlag(file, keys::OnlyMP3), row.flag);
        EXPECT_EQ(settings::readBoolean(file, keys::RenameAll), row.boolean);
        EXPECT_EQ(settings::readInteger(file, keys::FormTop), row.integer);
    }
}

TEST(SettingsKeys, TypedReadsOfMissingKeysUseTheDefaults) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // The file exists but holds one unrelated key, unlike the test above where there is no file at
    // all. Both cases must end in the defaults.
    writeFile(file, "[Start]\nFolder=/music\n");
    EXPECT_FALSE(settings::readFlag(file, keys::OnlyMP3));
    EXPECT_EQ(settings::readBoolean(file, keys::RenameAll), true);
    EXPECT_EQ(settings::readInteger(file, keys::FormWidth), 8000);
    EXPECT_EQ(settings::readInteger(file, keys::SubDir), 0);
}

// ---- Where the file lives

TEST(SettingsLocation, AWritableProgramFolderHoldsTheFile) {
    TempDir dir;
    // The file does not exist yet; a writable folder is enough for the path beside the program to
    // be chosen.
    EXPECT_EQ(settings::settingsFilePath(dir.path()), dir.path() / "tsm.ini");
}

// PREFIX/bin of an installed program is no portable folder, even when root may write it.
TEST(SettingsLocation, AnInstalledProgramKeepsItsSettingsInTheConfigurationFolder) {
    TempDir dir;
    // The layout of an installed program: bin with share/tunesmith next to it. The test can write
    // to bin, so write access alone must not decide for the program folder.
    std::filesystem::create_directories(dir / "prefix" / "bin");
    std::filesystem::create_directories(dir / "prefix" / "share" / "tunesmith");
    std::filesystem::create_directories(dir / "config");
    const char* was = std::getenv("XDG_CONFIG_HOME");
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once the variable is changed.
    const std::optional<std::string> previous =
        was ? std::optional<std::string>(was) : std::nullopt;
    tsm::test::setEnv("XDG_CONFIG_HOME", (dir / "config").c_str());
    // EXPECT and not ASSERT: a failed ASSERT would leave the test here and skip the lines that put
    // XDG_CONFIG_HOME back for the tests after it.
    EXPECT_EQ(settings::settingsFilePath(dir / "prefix" / "bin"),
              dir / "config" / "tunesmith" / "tsm.ini");
    if (previous)
        tsm::test::setEnv("XDG_CONFIG_HOME", previous->c_str());
    else
        tsm::test::setEnv("XDG_CONFIG_HOME", nullptr);
    // A file already beside it still counts.
    test::writeFile(dir / "prefix" / "bin" / "tsm.ini", std::string("[Start]\n"));
    EXPECT_EQ(settings::settingsFilePath(dir / "prefix" / "bin"),
              dir / "prefix" / "bin" / "tsm.ini");
}

// A program folder that the user may not write: the file beside the program when it is there,
// else the user's configuration folder, made when missing.
TEST(SettingsLocation, AReadOnlyProgramFolderSendsTheFileToTheConfigurationFolder) {
    struct Row {
        const char* name;
        bool fileBesideProgram;
        bool xdgSet;
    };
    const Row rows[] = {
        {"file beside the program", true, true},
        {"XDG_CONFIG_HOME", false, true},
        {"HOME/.config", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        openToOthers(dir.path());
        const fs::path program = dir / "program";
        fs::create_directory(program);
        if (row.fileBesideProgram) writeFile(program / "tsm.ini", "[Start]\n");
        // The file beside the program has to be written before this line, while the folder still
        // takes new files. The object is named so that it lasts until the end of the row, and it
        // is destroyed before dir, which was declared earlier.
        const ReadOnlyFolder readOnly(program);
        const fs::path xdg = dir / "xdg";
        const fs::path home = dir / "home";
        for (const fs::path& own : {xdg, home}) {
            fs::create_directory(own);
            ASSERT_TRUE(giveToNobody(own));
        }

        std::string why;
        const auto report = runUnprivileged(
            [&] {
                if (row.xdgSet)
                    tsm::test::setEnv("XDG_CONFIG_HOME", xdg.c_str());
                else
                    tsm::test::setEnv("XDG_CONFIG_HOME", nullptr);
                tsm::test::setEnv("HOME", home.c_str());
                return settings::settingsFilePath(program).string();
            },
            why);
        // GTEST_SKIP returns from the whole test, so the rows that follow are not run either.
        if (!report) GTEST_SKIP() << why;
        // The order of preference: the file beside the program, then XDG_CONFIG_HOME, then .config
        // under HOME. The first row sets XDG_CONFIG_HOME too, so it shows that an existing file
        // wins over it.
        const fs::path expected = row.fileBesideProgram ? program / "tsm.ini"
                                  : row.xdgSet          ? xdg / "tunesmith" / "tsm.ini"
                                               : home / ".config" / "tunesmith" / "tsm.ini";
        EXPECT_EQ(fs::path(*report), expected);
        // Neither tunesmith nor, in the last row, .config was made by the test, so
        // settingsFilePath itself must have created the missing levels. The file is not expected
        // to exist yet.
        if (!row.fileBesideProgram) {
            EXPECT_TRUE(fs::is_directory(expected.parent_path()));
        }
    }
}

}  // namespace
}  // namespace tsm::test
