// The batch rename on real folders of files built in code: which files a run takes, names that
// collide, files that cannot be composed, read or renamed, names that another program takes at
// the last moment, the progress shown, cancelling, dry runs and the texts of the summary.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "rename/RenameFiles.h"
#include "settings/SettingsKeys.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using test::bytesEqual;
using test::listFolder;
using test::readFile;
using test::writeFile;

using Names = std::vector<std::string>;

// 4321 × 1024 = 4,424,704, a whole number of kilobytes, so the size text is "4321 КБ" with no
// rounding involved.
constexpr std::uint64_t k4321KB = 4'424'704;

// A tagged file with this artist and title (and album, to tell files apart), padded with zeros
// to `size` bytes when given.
Bytes song(std::string_view title, std::string_view album = "", std::uint64_t size = 0,
           std::string_view track = "") {
    // The artist is fixed, so the fixture's artist and title selection gives "Nightfall -
    // <title>.mp3", and two songs collide exactly when their titles are equal.
    std::vector<Bytes> frames = {test::frame3("TPE1", test::textUtf16("Nightfall")),
                                 test::frame3("TIT2", test::textUtf16(title))};
    // An empty album or track leaves its frame out of the tag altogether, rather than writing a
    // frame with an empty text.
    if (!album.empty()) frames.push_back(test::frame3("TALB", test::textUtf16(album)));
    if (!track.empty()) frames.push_back(test::frame3("TRCK", test::text0(track)));
    test::Mp3Builder b;
    b.id3v2(3, frames).mpegFrames(test::MpegSpec{}, 5);
    // The comparison comes first because the subtraction is unsigned and would wrap for a file
    // already larger than `size`. The default size of 0 therefore means no padding.
    if (b.bytes().size() < size) b.zeros(static_cast<std::size_t>(size - b.bytes().size()));
    return b.build();
}

// Every path under a folder, relative, sorted: what a dry run must leave as it was.
Names tree(const fs::path& folder) {
    Names out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(e.path(), folder).string());
    // A directory iterator gives its entries in no fixed order, so without the sort two snapshots
    // of the same folder could compare unequal.
    std::sort(out.begin(), out.end());
    // The snapshot holds names and not contents: it shows that nothing was renamed, added or
    // removed.
    return out;
}

// Records what the progress window would show and checks that no bar leaves its range.
struct Recorder : RenameObserver {
    // Both bars go through the same range check in bar(); their values are not kept unless they
    // are wrong.
    void folderBar(int minimum, int maximum, int value) override {
        bar("folder", minimum, maximum, value);
    }
    void fileBar(int minimum, int maximum, int value) override {
        bar("file", minimum, maximum, value);
    }
    // The three text callbacks copy what they are given into strings, since a view need not
    // outlive the call.
    void scanText(std::string_view text) override { scans.emplace_back(text); }
    void folderText(std::string_view text) override { folders.emplace_back(text); }
    void fileText(std::string_view text) override { files.emplace_back(text); }
    void fileDone(const fs::path& from, const fs::path& to) override {
        // The pair is recorded before the hook runs, so a hook that cancels the run still finds
        // the current file in `done`. An unset std::function throws when called, hence the test
        // before it.
        done.emplace_back(from, to);
        if (onDone) onDone(from, to);
    }
    // A bar is wrong when its range is reversed or its value lies outside it, both ends being
    // allowed. A file bar set to 4 in the range 0 to 3 is recorded as "file 0..3: 4". Recording
    // instead of failing at once lets a test print every bad bar together.
    void bar(const char* which, int minimum, int maximum, int value) {
        if (minimum > maximum || value < minimum || value > maximum)
            badBars.push_back(std::string(which) + " " + std::to_string(minimum) + ".." +
                              std::to_string(maximum) + ": " + std::to_string(value));
    }

    Names scans, folders, files, badBars;
    // The old and the new path, in the order the files were finished. For a file that has its name
    // already, both are the same path.
    std::vector<std::pair<fs::path, fs::path>> done;
    // Runs inside RenameFiles, between one file and the next, which lets a test cancel the run or
    // change the folder at a known moment.
    std::function<void(const fs::path&, const fs::path&)> onDone;
};

// Each test gets its own temporary folder, with the music in a subfolder and the settings file
// beside it. The settings therefore never show up in a listing of the music and survive when a
// test empties the music folder between its rows.
class RenameFilesTest : public ::testing::Test {
protected:
    RenameFilesTest() {
        fs::create_directory(m_music);
        // The first place of the mask takes the artist and the second the title, which is where
        // names such as "Nightfall - One.mp3" come from. Tests that need another mask store over
        // these.
        storeFieldSelection(m_settings, 1, 1);  // Artist
        storeFieldSelection(m_settings, 2, 3);  // Title
    }

    fs::path put(const std::string& relative, const Bytes& bytes) {
        const fs::path path = m_music / relative;
        // Makes every missing folder on the way, the music folder included, so a test may remove
        // that folder and go straight on to put().
        fs::create_directories(path.parent_path());
        writeFile(path, bytes);
        return path;
    }
    void set(const settings::Key& key, std::string_view value) {
        settings::write(m_settings, key, value);
    }
    // The list is a snapshot of the folder at this moment, so it has to be taken after the files
    // are put there.
    std::vector<ListItem> items(bool onlyMp3 = false) const {
        return folderItems(m_music, onlyMp3);
    }

    // Scope and mask are built from the settings file anew for each run, so a set() made between
    // two runs takes effect in the second. A null `cancel` is a run that nobody can stop.
    RenameSummary run(const std::vector<ListItem>& list, RenameObserver& observer,
                      bool dryRun = false, const std::atomic<bool>* cancel = nullptr) const {
        RenameJob job{m_music, list, RenameScope::fromSettings(m_settings), dryRun, cancel};
        const MaskModel mask = MaskModel::fromBar(FillMaskBar(m_settings, "Russian"));
        return RenameFiles(job, mask, SettingsMask(m_settings), observer);
    }
    // For tests that look at the summary and the folder but not at the progress. The recorder
    // lives just as long as the run.
    RenameSummary run(const std::vector<ListItem>& list) const {
        Recorder observer;
        return run(list, observer);
    }
    // The renamed files, as paths below the music folder, in the order done.
    Names renamedFrom(const RenameSummary& summary) const {
        Names out;
        for (const auto& [from, to] : summary.renames)
            out.push_back(fs::relative(from, m_music).string());
        return out;
    }

    // Has to stay declared before the two paths below: members are initialised in the order of
    // their declaration, and both initialisers use it.
    test::TempDir m_dir;
    fs::path m_music = m_dir / "music";
    fs::path m_settings = m_dir / "tsm.ini";
};

TEST_F(RenameFilesTest, FilesWithDifferentNamesAreAllRenamedWhole) {
    const Bytes one = song("One"), two = song("Two"), three = song("Три");
    put("a.mp3", one);
    put("b.mp3", two);
    put("c.mp3", three);
    Recorder observer;
    const RenameSummary summary = run(items(), observer);

    // The whole listing is compared, so an old name left behind or an extra file would fail here
    // too.
    EXPECT_EQ(listFolder(m_music),
              (Names{"Nightfall - One.mp3", "Nightfall - Two.mp3", "Nightfall - Три.mp3"}));
    EXPECT_TRUE(bytesEqual(one, readFile(m_music / "Nightfall - One.mp3")));
    EXPECT_TRUE(bytesEqual(two, readFile(m_music / "Nightfall - Two.mp3")));
    EXPECT_TRUE(bytesEqual(three, readFile(m_music / "Nightfall - Три.mp3")));
    EXPECT_EQ(summary.renamed, 3);
    EXPECT_EQ(summary.unchanged, 0);
    EXPECT_TRUE(summary.skipped.empty());
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.renames.size(), 3u);
    ASSERT_EQ(observer.done.size(), 3u);
    // The list's order is the order of the work, so a.mp3 is reported first.
    EXPECT_EQ(observer.done[0], std::pair(m_music / "a.mp3", m_music / "Nightfall - One.mp3"));
    // With nothing skipped or put back the text is this single line; the tests below look for what
    // follows it.
    EXPECT_EQ(completionText(summary, "Russian"), "Готово");
}

// A file that a save killed half-way left behind is put back before it is read and renamed: its
// journal would no longer find it under the new name.
TEST_F(RenameFilesTest, AFileAnInterruptedSaveLeftIsPutBackBeforeItIsRenamed) {
    const fs::path file = put("a.mp3", song("One"));
    // `before` is what the file must hold once it is put back; the renamed file is compared with
    // it below.
    const Bytes before = test::leaveInterruptedSave(file);
    const RenameSummary summary = run(items());
    EXPECT_EQ(listFolder(m_music), Names{"Nightfall - One.mp3"});
    EXPECT_TRUE(bytesEqual(before, readFile(m_music / "Nightfall - One.mp3")));
    // The file is reported under the path it had when it was put back, although it has its new
    // name by now.
    EXPECT_EQ(summary.recovered.restored, std::vector<fs::path>{file});
    // The interface words the files put back; the completion gives them a line after its first.
    EXPECT_EQ(completionText(summary, "Russian", "восстановлены: a.mp3"),
              "Готово\nвосстановлены: a.mp3");
}

// The first file takes the name, the second the name after its size, the third keeps its own.
// In a subfolder the size is the file's; in the folder's list it is the item's size text.
TEST_F(RenameFilesTest, CollidingNamesGetTheSizeBeforeThemOrAreLeft) {
    // One title makes all three want the same name, and the album makes their bytes differ, so
    // each can be recognised after the run. The second and the third are padded to the same size,
    // so they want the same sized name as well.
    const Bytes first = song("Blue Road", "1"), second = song("Blue Road", "2", k4321KB),
                third = song("Blue Road", "3", k4321KB);
    {
        SCOPED_TRACE("subfolder");
        set(keys::SubDir, "1");
        put("sub/1.mp3", first);
        put("sub/2.mp3", second);
        put("sub/3.mp3", third);
        // The folder's own list is empty here: the files are those the run itself finds in the
        // subfolders.
        const RenameSummary summary = run({});
        // 1.mp3 takes "Nightfall - Blue Road.mp3". 2.mp3 finds that taken and gets "4321 КБ - "
        // before it. 3.mp3 finds both names taken, so it stays as it is and is reported with
        // NamesTaken.
        EXPECT_EQ(
            listFolder(m_music / "sub"),
            (Names{"3.mp3", "4321 КБ - Nightfall - Blue Road.mp3", "Nightfall - Blue Road.mp3"}));
        EXPECT_TRUE(bytesEqual(first, readFile(m_music / "sub" / "Nightfall - Blue Road.mp3")));
        EXPECT_TRUE(
            bytesEqual(second, readFile(m_music / "sub" / "4321 КБ - Nightfall - Blue Road.mp3")));
        EXPECT_TRUE(bytesEqual(third, readFile(m_music / "sub" / "3.mp3")));
        EXPECT_EQ(summary.renamed, 2);
        ASSERT_EQ(summary.skipped.size(), 1u);
        EXPECT_EQ(summary.skipped[0].file, m_music / "sub" / "3.mp3");
        EXPECT_EQ(summary.skipped[0].why, Skipped::Why::NamesTaken);
        fs::remove_all(m_music / "sub");
    }
    {
        SCOPED_TRACE("the folder's list");
        set(keys::SubDir, "0");
        put("1.mp3", first);
        put("2.mp3", second);
        put("3.mp3", third);
        std::vector<ListItem> list = items();
        // This text differs from the real size of 4321 КБ on purpose, to show which of the two the
        // name uses. The blanks around it must not get into the name.
        for (ListItem& item : list) item.sizeText = "  17 КБ ";
        const RenameSummary summary = run(list);
        EXPECT_EQ(listFolder(m_music), (Names{"17 КБ - Nightfall - Blue Road.mp3", "3.mp3",
                                              "Nightfall - Blue Road.mp3"}));
        EXPECT_TRUE(bytesEqual(second, readFile(m_music / "17 КБ - Nightfall - Blue Road.mp3")));
        EXPECT_EQ(summary.renamed, 2);
        ASSERT_EQ(summary.skipped.size(), 1u);
        EXPECT_EQ(summary.skipped[0].why, Skipped::Why::NamesTaken);
        const std::string text = completionText(summary, "Russian");
        EXPECT_TRUE(text.starts_with("Готово\n")) << text;
        // The line after the first has to tell the user which file was left.
        EXPECT_NE(text.find("3.mp3"), std::string::npos) << text;
    }
}

TEST_F(RenameFilesTest, AFileThatHasItsNameAlreadyIsLeft) {
    const fs::path named = put("Nightfall - Blue Road.mp3", song("Blue Road"));
    Recorder observer;
    const RenameSummary summary = run(items(), observer);
    EXPECT_EQ(summary.unchanged, 1);
    EXPECT_EQ(summary.renamed, 0);
    EXPECT_TRUE(summary.skipped.empty());
    EXPECT_EQ(listFolder(m_music), Names{"Nightfall - Blue Road.mp3"});
    // A file that needs no rename is still reported as done, with the same path twice, so the
    // progress accounts for it.
    ASSERT_EQ(observer.done.size(), 1u);
    EXPECT_EQ(observer.done[0], std::pair(named, named));
}

// Files that cannot be composed or read are skipped with their reason; the others are renamed.
TEST_F(RenameFilesTest, FilesThatFailAreSkippedAndTheRunGoesOn) {
    // The track replaces the artist in the first place, since a track number is a field whose text
    // can fail to compose.
    storeFieldSelection(m_settings, 1, 6);  // Track
    // The keyword stands for a single blank between the fields, as in "03 Two.mp3".
    storeSeparator(m_settings, "Space");
    // "x" holds no number, so no name can be composed; "A1" below fails the same way.
    put("a.mp3", song("One", "", 0, "x"));
    // The number before the slash is used and filled up to two digits: "3/12" gives "03".
    put("b.mp3", song("Two", "", 0, "3/12"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a run that
    // simply opened this file would hang here.
    ASSERT_EQ(::mkfifo((m_music / "c.mp3").c_str(), 0600), 0);
    // A link whose target does not exist: it is listed in the folder but cannot be read.
    fs::create_symlink(m_music / "missing.mp3", m_music / "d.mp3");
    put("e.mp3", song("Five", "", 0, "A1"));
    put("f.mp3", song("Six", "", 0, "12"));

    const RenameSummary summary = run(items());
    EXPECT_EQ(listFolder(m_music),
              (Names{"03 Two.mp3", "12 Six.mp3", "a.mp3", "c.mp3", "d.mp3", "e.mp3"}));
    EXPECT_TRUE(fs::is_fifo(m_music / "c.mp3"));
    EXPECT_TRUE(fs::is_symlink(m_music / "d.mp3"));
    EXPECT_EQ(summary.renamed, 2);
    ASSERT_EQ(summary.skipped.size(), 4u);
    for (const Skipped& s : summary.skipped) {
        SCOPED_TRACE(s.file.string());
        EXPECT_EQ(s.why, Skipped::Why::NotComposed);
        EXPECT_FALSE(s.detail.empty());
    }
    // Skipped files keep the order of the list, so the one the summary text is checked for below
    // is a.mp3.
    EXPECT_EQ(summary.skipped[0].file, m_music / "a.mp3");

    // The number of files skipped and the first few, on one more line.
    const std::string text = completionText(summary, "Russian");
    EXPECT_TRUE(text.starts_with("Готово\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find('4'), std::string::npos) << text;
    EXPECT_NE(text.find("a.mp3"), std::string::npos) << text;
    EXPECT_NE(text.find(skippedReason(summary.skipped[0], "Russian")), std::string::npos) << text;
}

// Which files a run takes, and in which order, by RenameAll and SubDir.
TEST_F(RenameFilesTest, TheScopeOfARun) {
    struct Row {
        const char* name;
        const char* renameAll;  // nullptr: no key
        const char* subDir;
        Names expected;
    };
    // The expected order ignores letter case: "deep" comes before "Deep2". A subfolder's own files
    // precede those of the folders inside it, while the files of the music folder itself come
    // last. c.Mp3 is missing from every row, as a mixed-case extension is listed but not renamed.
    const Row rows[] = {
        {"every MP3 file of the list", nullptr, "0", {"a.mp3", "B.MP3", "d.mp3"}},
        {"subfolders first, at every depth",
         "True",
         "1",
         {"Alpha/g.mp3", "sub/e.mp3", "sub/deep/f.mp3", "sub/Deep2/i.mp3", "a.mp3", "B.MP3",
          "d.mp3"}},
        {"only the selected", "False", "0", {"a.mp3"}},
        {"only the selected, whatever SubDir says", "false", "1", {"a.mp3"}},
        {"RenameAll as a number", "0", "1", {"a.mp3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before has renamed its files, so each row builds the folder afresh.
        fs::remove_all(m_music);
        fs::create_directory(m_music);
        // Every file, notes.txt included, is a proper song titled after its stem. No two names
        // collide, and it is the extension or the folder that keeps a file out, not a missing tag.
        for (const char* name :
             {"a.mp3", "B.MP3", "c.Mp3", "d.mp3", "notes.txt", "sub/e.mp3", "sub/deep/f.mp3",
              "sub/Deep2/i.mp3", "Alpha/g.mp3", ".hidden/h.mp3"})
            put(name, song(fs::path(name).stem().string()));
        // Following this link would find the files of "sub" a second time, under "link".
        fs::create_directory_symlink(m_music / "sub", m_music / "link");
        // Settings carry over from row to row, so the row without the key has to stand before any
        // row that writes it.
        if (row.renameAll) set(keys::RenameAll, row.renameAll);
        set(keys::SubDir, row.subDir);
        std::vector<ListItem> list = items();
        // Two of the three selected files are ones a run does not take, so "only the selected"
        // must still leave just a.mp3. Where everything is renamed, the selection must make no
        // difference.
        for (ListItem& item : list)
            item.selected =
                item.text == "a.mp3" || item.text == "c.Mp3" || item.text == "notes.txt";

        const RenameSummary summary = run(list);
        EXPECT_EQ(renamedFrom(summary), row.expected);
        EXPECT_EQ(summary.unchanged, 0);
        EXPECT_TRUE(summary.skipped.empty());
        EXPECT_TRUE(fs::exists(m_music / "c.Mp3"));
        EXPECT_TRUE(fs::exists(m_music / ".hidden" / "h.mp3"));
    }
}

// A subfolder whose path is longer than the system allows cannot be listed: it is told of as
// skipped, with the reason, never silently left out of a run that reports nothing skipped.
TEST_F(RenameFilesTest, AFolderWhosePathIsTooLongIsToldOfAsSkipped) {
    // Made one level at a time, each relative to the one before, past PATH_MAX.
    std::vector<int> levels;
    // Each level is reached through the descriptor of the one above, because a system call given
    // the whole path fails once that path is too long. The descriptors are kept, as the removal at
    // the end needs them too.
    int at = ::open(m_music.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    levels.push_back(at);
    // 200 bytes fit into a single file name, and each level adds 201 to the path with its slash,
    // so it is the path that grows too long and not a name.
    const std::string name(200, 'd');
    fs::path deep = m_music;
    // `deep` follows the levels as a path. After the loop it names the innermost folder, the one
    // the summary is expected to report.
    while (deep.native().size() <= PATH_MAX) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0700), 0) << tsm::systemMessage(errno);
        at = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(at, 0);
        levels.push_back(at);
        deep /= name;
    }
    const Bytes bytes = song("deep");
    // Gives the innermost folder an MP3 file, so leaving that folder out would really lose
    // something.
    const int file = ::openat(at, "deep.mp3", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    set(keys::RenameAll, "True");
    set(keys::SubDir, "1");

    const RenameSummary summary = run(items());
    // The folders above hold nothing but the next folder, so the one that cannot be listed is the
    // single entry.
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].file, deep);
    EXPECT_EQ(summary.skipped[0].why, Skipped::Why::PathTooLong);
    EXPECT_NE(completionText(summary, "English").find("longer than the system allows"),
              std::string::npos)
        << completionText(summary, "English");

    // Removed the way it was made, from the bottom up.
    ASSERT_EQ(::unlinkat(levels.back(), "deep.mp3", 0), 0);
    // A folder must be empty before it can be removed, so each goes through its parent's
    // descriptor, innermost first. The loop stops above index 0, which is the music folder itself.
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        ASSERT_EQ(::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}

// In a subfolder the files are listed as OnlyMP3 says, sorted without regard to letter case.
TEST_F(RenameFilesTest, ASubfoldersFilesAreListedAsOnlyMp3Says) {
    set(keys::SubDir, "1");
    for (const char* onlyMp3 : {"1", "0"}) {
        SCOPED_TRACE(std::string("OnlyMP3=") + onlyMp3);
        fs::remove_all(m_music);
        for (const char* name : {"sub/b.mp3", "sub/A.MP3", "sub/c.Mp3", "sub/notes.txt"})
            put(name, song(fs::path(name).stem().string()));
        set(keys::OnlyMP3, onlyMp3);
        Recorder observer;
        // With an empty list the names shown come from the run's own listing of "sub", which is
        // the one OnlyMP3 has to govern.
        const RenameSummary summary = run({}, observer);
        Names expected = {"A.MP3", "b.mp3", "c.Mp3"};
        if (std::string(onlyMp3) == "0") expected.push_back("notes.txt");
        // The files shown are more than those renamed: c.Mp3 passes the filter of the list, and
        // with "0" notes.txt is shown as well, but neither gets a new name.
        EXPECT_EQ(observer.files, expected);
        EXPECT_EQ(renamedFrom(summary), (Names{"sub/A.MP3", "sub/b.mp3"}));
    }
}

TEST_F(RenameFilesTest, TheFolderListShowsFilesSortedWithTheirSizes) {
    // The sizes sit at the edges of the rounding: 513 is just over half a kilobyte, 2560 is two
    // and a half, 1536 one and a half.
    writeFile(m_music / "b.mp3", Bytes(513, 0));
    writeFile(m_music / "A.MP3", Bytes());
    writeFile(m_music / "c.Mp3", Bytes(2560, 0));
    writeFile(m_music / "notes.txt", Bytes(1536, 0));
    // A folder named like a song must not be taken for one, whichever filter is used.
    fs::create_directory(m_music / "folder.mp3");
    struct Row {
        bool onlyMp3;
        Names texts, sizes;
    };
    const Row rows[] = {
        {true, {"A.MP3", "b.mp3", "c.Mp3"}, {"0 байт", "1 КБ", "2 КБ"}},
        {false, {"A.MP3", "b.mp3", "c.Mp3", "notes.txt"}, {"0 байт", "1 КБ", "2 КБ", "2 КБ"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.onlyMp3 ? "only MP3" : "every file");
        Names texts, sizes;
        // A new list has nothing selected, and each path is the listed folder followed by the
        // shown text.
        for (const ListItem& item : items(row.onlyMp3)) {
            texts.push_back(item.text);
            sizes.push_back(item.sizeText);
            EXPECT_EQ(item.path, m_music / item.text);
            EXPECT_FALSE(item.selected);
        }
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(sizes, row.sizes);
    }
}

TEST(ListSizeText, WholeKilobytesOrBytesBelowHalfAKilobyte) {
    // Halves go to the even number: 1536 bytes are 1.5 КБ and give 2, while 2560 bytes are 2.5 КБ
    // and give 2 as well. 512 bytes are exactly half a kilobyte and are still shown in bytes; 513
    // is the first size shown as 1 КБ.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 байт"},  {511, "511 байт"}, {512, "512 байт"},    {513, "1 КБ"},
        {1536, "2 КБ"}, {2560, "2 КБ"},    {1048576, "1024 КБ"}, {k4321KB, "4321 КБ"},
    };
    for (const auto& [bytes, expected] : rows) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(listSizeText(bytes), expected);
    }
}

TEST_F(RenameFilesTest, TheProgressWindowSeesTheScanAndEveryFile) {
    set(keys::SubDir, "1");
    put("x.mp3", song("X"));
    put("one/a.mp3", song("A"));
    put("one/two/b.mp3", song("B"));
    put("one/two/notes.txt", Bytes(10, 0));
    Recorder observer;
    const RenameSummary summary = run(items(), observer);

    // The scan is announced once before it starts and once when it has finished, as the same text
    // with a word added.
    EXPECT_EQ(observer.scans, (Names{"Сканирование вложенных папок... ",
                                     "Сканирование вложенных папок... Выполнено"}));
    EXPECT_TRUE(observer.badBars.empty()) << ::testing::PrintToString(observer.badBars);
    for (const fs::path& folder : {m_music / "one", m_music / "one" / "two"}) {
        // Searched for rather than compared in order, so other folder texts may come between these
        // two.
        EXPECT_NE(std::find(observer.folders.begin(), observer.folders.end(), folder.string()),
                  observer.folders.end())
            << folder;
    }
    ASSERT_EQ(observer.done.size(), 3u);  // the MP3 files only
    // At the end of a real run every reported pair must match the disk: the old path gone, the new
    // one there.
    for (const auto& [from, to] : observer.done) {
        SCOPED_TRACE(from.string());
        EXPECT_FALSE(fs::exists(from));
        EXPECT_TRUE(fs::exists(to));
    }
    EXPECT_EQ(summary.renamed, 3);
}

TEST_F(RenameFilesTest, ACancelStopsAfterTheFileAtHand) {
    set(keys::SubDir, "1");
    put("sub/a.mp3", song("A"));
    put("sub/b.mp3", song("B"));
    put("c.mp3", song("C"));
    std::atomic<bool> cancel = false;
    Recorder observer;
    // Sets the flag while the first file is being reported, the way a user's click might arrive
    // during the work. The run has to notice it before it begins the next file.
    observer.onDone = [&](const fs::path&, const fs::path&) { cancel = true; };
    const RenameSummary summary = run(items(), observer, false, &cancel);

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.renamed, 1);
    EXPECT_EQ(renamedFrom(summary), Names{"sub/a.mp3"});
    EXPECT_EQ(listFolder(m_music / "sub"), (Names{"Nightfall - A.mp3", "b.mp3"}));
    // The subfolder does not appear here, as listFolder gives files and not folders.
    EXPECT_EQ(listFolder(m_music), Names{"c.mp3"});
    EXPECT_EQ(observer.done.size(), 1u);
    // A copy that differs in nothing but the flag, so any difference between the two texts comes
    // from the cancelling.
    RenameSummary finished = summary;
    finished.cancelled = false;
    EXPECT_NE(completionText(summary, "Russian"), completionText(finished, "Russian"));
}

// A dry run renames nothing and predicts every rename of the real run, collisions included.
TEST_F(RenameFilesTest, ADryRunPredictsTheRealRun) {
    set(keys::SubDir, "1");
    // The collisions here arise from names the run itself gives. A dry run puts none of them on
    // the disk, so it has to keep account of them to reach the same result.
    put("sub/1.mp3", song("Blue Road", "1"));
    put("sub/2.mp3", song("Blue Road", "2", k4321KB));
    put("sub/3.mp3", song("Blue Road", "3", k4321KB));
    put("a.mp3", song("One"));
    put("b.mp3", song("One", "b"));
    put("Nightfall - Two.mp3", song("Two"));
    const Names before = tree(m_music);

    Recorder observer;
    const RenameSummary dry = run(items(), observer, true);
    EXPECT_EQ(tree(m_music), before);
    // The four are sub/1.mp3, sub/2.mp3 under its sized name, a.mp3, and b.mp3 under its sized
    // name. "Nightfall - Two.mp3" is the unchanged one, and sub/3.mp3 is skipped.
    EXPECT_EQ(dry.renamed, 4);
    EXPECT_EQ(dry.unchanged, 1);
    EXPECT_EQ(dry.skipped.size(), 1u);

    const std::vector<ListItem> list = items();
    const RenameSummary real = run(list);
    // Compares old and new paths and their order, not just how many there are.
    EXPECT_EQ(real.renames, dry.renames);
    EXPECT_EQ(real.renamed, dry.renamed);
    EXPECT_EQ(real.unchanged, dry.unchanged);
    ASSERT_EQ(real.skipped.size(), dry.skipped.size());
    EXPECT_EQ(real.skipped[0].file, dry.skipped[0].file);
    // Makes sure the size text used below belongs to b.mp3, the file that lost the plain name to
    // a.mp3.
    ASSERT_EQ(list[1].text, "b.mp3");
    EXPECT_EQ(listFolder(m_music), (Names{list[1].sizeText + " - Nightfall - One.mp3",
                                          "Nightfall - One.mp3", "Nightfall - Two.mp3"}));
}

// ---- Renames the system refuses

// As nobody, who may not write the first subfolder: its file is skipped with the system's
// reason, and the next folder's file is renamed.
TEST_F(RenameFilesTest, ARefusedRenameIsSkippedWithTheSystemsReason) {
    set(keys::SubDir, "1");
    // The run reads its settings as the other user, so the file must be readable by everyone.
    fs::permissions(m_settings, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
    for (const fs::path& folder : {m_dir.path(), m_music}) test::openToOthers(folder);
    // "a-locked" sorts before "b-open", so the refusal comes first and the second folder shows
    // that the run went on.
    const fs::path locked = put("a-locked/1.mp3", song("One")).parent_path();
    const fs::path open = put("b-open/2.mp3", song("Two")).parent_path();
    const test::ReadOnlyFolder readOnly(locked);
    // A rename changes the folder's entries, so it is the folder that has to be writable for the
    // other user.
    ASSERT_TRUE(test::giveToNobody(open));
    ASSERT_TRUE(test::giveToNobody(open / "2.mp3"));

    std::string why;
    // The function's result comes back as text, so the summary is written one value to a line and
    // read again below in the same order.
    const auto report = test::runUnprivileged(
        [&] {
            Recorder observer;
            const RenameSummary s = run({}, observer);
            std::ostringstream out;
            out << s.renamed << "\n" << s.skipped.size() << "\n";
            for (const Skipped& k : s.skipped)
                out << k.file.string() << "\n"
                    << static_cast<int>(k.why) << "\n"
                    << k.detail << "\n";
            return out.str();
        },
        why);
    // Without a report nothing can be said about the rename, so the test is skipped with the
    // reason rather than failed.
    if (!report) GTEST_SKIP() << why;

    std::istringstream in(*report);
    std::string renamed, skipped, file, reason, detail;
    std::getline(in, renamed);
    std::getline(in, skipped);
    std::getline(in, file);
    std::getline(in, reason);
    std::getline(in, detail);
    EXPECT_EQ(renamed, "1");
    ASSERT_EQ(skipped, "1") << *report;
    EXPECT_EQ(file, (locked / "1.mp3").string());
    EXPECT_EQ(reason, std::to_string(static_cast<int>(Skipped::Why::Refused)));
    // The user should see the system's own words for the refusal, whatever text stands around
    // them.
    EXPECT_NE(detail.find(tsm::systemMessage(EACCES)), std::string::npos) << detail;
    EXPECT_EQ(listFolder(locked), Names{"1.mp3"});
    EXPECT_EQ(listFolder(open), Names{"Nightfall - Two.mp3"});
}

TEST_F(RenameFilesTest, ARenameThatFailsIsSkippedAndNotTriedUnderTheSizedName) {
    put("a.mp3", song("One"));
    put("b.mp3", song("Two"));
    const std::vector<ListItem> list = items();
    test::FaultyFileSystem faulty;
    // The fault is set after the list was taken and hits the first rename, that of a.mp3; the one
    // after it goes through.
    faulty.failAt(test::Op::Rename, 1, EACCES);
    const RenameSummary summary = run(list);

    // One attempt for a.mp3 and one for b.mp3. A third would mean that the refused file was tried
    // again under its sized name, which is meant for names already taken.
    EXPECT_EQ(faulty.count(test::Op::Rename), 2);
    EXPECT_EQ(listFolder(m_music), (Names{"Nightfall - Two.mp3", "a.mp3"}));
    EXPECT_EQ(summary.renamed, 1);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].file, m_music / "a.mp3");
    EXPECT_EQ(summary.skipped[0].why, Skipped::Why::Refused);
    EXPECT_NE(summary.skipped[0].detail.find(tsm::systemMessage(EACCES)), std::string::npos)
        << summary.skipped[0].detail;
}

// ---- Names taken at the last moment

// Passes every call to the real file system; just before a rename to one of the names it puts a
// file there, as another program might do at that moment.
class PlantingFileSystem final : public test::ForwardingFileSystem {
public:
    explicit PlantingFileSystem(std::set<fs::path> names) : m_names(std::move(names)) {}

    // Just before the rename to it.
    Result<void> renameNoReplace(const fs::path& from, const fs::path& to) override {
        // erase() returns how many entries it removed, so each name is planted once, at the first
        // attempt to rename to it. The call below then meets an existing file and must refuse.
        if (m_names.erase(to)) writeFile(to, std::string_view("planted"));
        return real().renameNoReplace(from, to);
    }

    // True once every name was really tried. Otherwise a run that never reached the moment in
    // question would pass the test without showing anything.
    bool allPlanted() const { return m_names.empty(); }

private:
    std::set<fs::path> m_names;
};

TEST_F(RenameFilesTest, ANameTakenBetweenTheTestAndTheRenameIsNeverReplaced) {
    struct Row {
        const char* name;
        Names planted;
        Names expected;
    };
    // In the first row the plain name is refused and the song goes to its sized name. In the
    // second the sized name is refused as well, so the song stays a.mp3.
    const Row rows[] = {
        {"the name",
         {"Nightfall - One.mp3"},
         {"17 КБ - Nightfall - One.mp3", "Nightfall - One.mp3"}},
        {"the name and the sized name",
         {"Nightfall - One.mp3", "17 КБ - Nightfall - One.mp3"},
         {"17 КБ - Nightfall - One.mp3", "Nightfall - One.mp3", "a.mp3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_music);
        const Bytes original = song("One");
        put("a.mp3", original);
        std::vector<ListItem> list = items();
        // A fixed size text makes the sized name known beforehand, so it can be planted.
        list[0].sizeText = "17 КБ";
        std::set<fs::path> names;
        for (const std::string& n : row.planted) names.insert(m_music / n);
        RenameSummary summary;
        {
            // The block ends the planting with the run, before the folder is checked.
            PlantingFileSystem planting(names);
            summary = run(list);
            EXPECT_TRUE(planting.allPlanted());
        }
        EXPECT_EQ(listFolder(m_music), row.expected);
        for (const std::string& n : row.planted)
            EXPECT_EQ(readFile(m_music / n), test::bytesOf("planted")) << n;
        // The song is somewhere, whole.
        const std::string at = row.planted.size() == 1 ? "17 КБ - Nightfall - One.mp3" : "a.mp3";
        EXPECT_TRUE(bytesEqual(original, readFile(m_music / at)));
        // With one name planted the song still finds its sized name; with two it finds none.
        EXPECT_EQ(summary.renamed, row.planted.size() == 1 ? 1 : 0);
    }
}

// Another program takes the next file's name while the batch works on the file before it.
TEST_F(RenameFilesTest, ANameTakenDuringTheRunIsNeverReplaced) {
    put("a.mp3", song("One"));
    const Bytes second = song("Two");
    put("b.mp3", second);
    Recorder observer;
    // Called when a.mp3 is done and before b.mp3 is renamed, so the name is taken after the list
    // was made but before it is needed.
    observer.onDone = [&](const fs::path& from, const fs::path&) {
        if (from.filename() == "a.mp3")
            writeFile(m_music / "Nightfall - Two.mp3", std::string_view("planted"));
    };
    std::vector<ListItem> list = items();
    for (ListItem& item : list) item.sizeText = "9 КБ";
    const RenameSummary summary = run(list, observer);

    EXPECT_EQ(listFolder(m_music),
              (Names{"9 КБ - Nightfall - Two.mp3", "Nightfall - One.mp3", "Nightfall - Two.mp3"}));
    // The other program's file must be intact, while the song has moved on to its sized name.
    EXPECT_EQ(readFile(m_music / "Nightfall - Two.mp3"), test::bytesOf("planted"));
    EXPECT_TRUE(bytesEqual(second, readFile(m_music / "9 КБ - Nightfall - Two.mp3")));
    EXPECT_EQ(summary.renamed, 2);
}

// When the test for a free name fails, the rename itself still refuses to replace.
TEST_F(RenameFilesTest, ANameTestThatFailsStillReplacesNothing) {
    const Bytes original = song("One");
    put("a.mp3", original);
    writeFile(m_music / "Nightfall - One.mp3", std::string_view("someone else's"));
    // Sorting without regard to letter case puts "a.mp3" before "Nightfall - One.mp3"; the line
    // below makes sure of it. Only this item is given to the run.
    ListItem item = items().front();
    ASSERT_EQ(item.text, "a.mp3");
    item.sizeText = "9 КБ";
    // Set up after items(), which lists the folder too and could use up the fault meant for the
    // run.
    test::FaultyFileSystem faulty;
    faulty.failAt(test::Op::List, 1, EIO);
    const RenameSummary summary = run({item});

    // The failed listing cannot tell that the name is taken, so the rename is tried, refused, and
    // repeated with the size before the name.
    EXPECT_EQ(listFolder(m_music), (Names{"9 КБ - Nightfall - One.mp3", "Nightfall - One.mp3"}));
    EXPECT_EQ(readFile(m_music / "Nightfall - One.mp3"), test::bytesOf("someone else's"));
    EXPECT_TRUE(bytesEqual(original, readFile(m_music / "9 КБ - Nightfall - One.mp3")));
    EXPECT_EQ(summary.renamed, 1);
}

}  // namespace
}  // namespace tsm::rename
