// The file list over real folders: what a scan lists and in which order, the rows and their
// texts, the image keys and their sources, OnlyMP3, the Desktop, names that are not UTF-8, a
// failing listing, the column clicks, and the rename of a label edit with every refusal.

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/FileList.h"
#include "settings/SettingsKeys.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace tsm::browser {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

std::string bytes(std::size_t n) {
    return std::string(n, 'x');
}

std::string mimeComment(const char* name) {
    return QMimeDatabase()
        .mimeTypeForFile(name, QMimeDatabase::MatchExtension)
        .comment()
        .toStdString();
}

// Gives each test its own folder tree, settings file and list. The members are built before the
// constructor body runs, so the list exists before the folders and the setting do; a test fills
// the folder first and then calls ScanFolder.
class FileListTest : public ::testing::Test {
protected:
    FileListTest() {
        fs::create_directories(folder);
        fs::create_directories(tmp / "Desktop");
        // Starts each test with the filter off, so that files other than mp3 are listed unless a
        // test turns it on.
        settings::write(settingsFile, settings::keys::OnlyMP3, "0");
    }

    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (const ListRow& r : list.FillLV()) out.push_back(r.text);
        return out;
    }

    // The order of the members matters: the paths below are built from tmp, and list from keys and
    // settingsFile. Destruction runs in reverse, so the temporary folder goes last.
    test::TempDir tmp;
    const fs::path folder = tmp / "music";
    const fs::path settingsFile = tmp / "tsm.ini";
    FolderKeys keys{tmp / "Desktop", {}};
    FileList list{keys, settingsFile};
};

TEST_F(FileListTest, ListsFoldersFirstThenFilesWithTheirColumnsAndImages) {
    // Created out of order and in mixed case: the rows must come as a, B, c, which a comparison by
    // character codes would give as B, a, c. The folder .git must not appear at all, while the
    // file .hidden.mp3 below must.
    for (const char* name : {"c", "a", "B", ".git"}) fs::create_directories(folder / name);
    fs::create_directories(folder / "Pics");
    // A desktop.ini gives the folder an image key of its own, where the plain folders share
    // "folder".
    writeFile(folder / "Pics" / "desktop.ini", std::string_view("[.ShellClassInfo]\n"));
    // The sizes sit on the edges of the rounding. 512 bytes are still shown in bytes, and 513
    // become 1 КБ. Halves go to the even number: 1536 is 1.5 and gives 2 КБ, 2560 is 2.5 and also
    // gives 2 КБ.
    writeFile(folder / "song.mp3", bytes(513));
    writeFile(folder / "Other.mp3", bytes(512));
    writeFile(folder / "setup.exe", bytes(2560));
    writeFile(folder / "README", bytes(0));
    writeFile(folder / ".hidden.mp3", bytes(1536));
    // A link to a folder is listed among the files: it has the "folder" image and no size, but the
    // type text of a directory from the MIME database, isFolder false and a file key.
    fs::create_directory_symlink(folder / "a", folder / "to-a");
    fs::create_symlink(folder / "song.mp3", folder / "song-link.mp3");

    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    EXPECT_EQ(list.folder(), folder);
    ASSERT_EQ(list.Files().size(), 8u);  // seven files and the spare entry
    EXPECT_TRUE(list.Files().back().empty());

    const std::vector<ListRow> rows = list.FillLV();
    struct Expected {
        std::string text, icon, size, type;
    };
    const std::string pics = keys.key(folder / "Pics");
    const std::string setup = keys.fileKey(folder / "setup.exe");
    const std::string folderType(kFolderTypeName);
    // In row order: four folders, then seven files. "song-link.mp3" stands before "song.mp3"
    // because '-' has a lower code than '.'.
    const std::vector<Expected> expected = {
        {"a", "folder", "", folderType},
        {"B", "folder", "", folderType},
        {"c", "folder", "", folderType},
        {"Pics", pics, "", folderType},
        {".hidden.mp3", "mp3", "2 КБ", mimeComment("x.mp3")},
        {"Other.mp3", "mp3", "512 байт", mimeComment("x.mp3")},
        {"README", "default", "0 байт", mimeComment("README")},
        {"setup.exe", setup, "2 КБ", mimeComment("setup.exe")},
        {"song-link.mp3", "mp3", "1 КБ", mimeComment("x.mp3")},  // the size of the file it names
        {"song.mp3", "mp3", "1 КБ", mimeComment("x.mp3")},
        {"to-a", "folder", "",
         QMimeDatabase().mimeTypeForName("inode/directory").comment().toStdString()},
    };
    // Must stop the test on a mismatch, since the loop indexes both vectors with the same i.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].iconKey, expected[i].icon);
        EXPECT_EQ(rows[i].smallIconKey, expected[i].icon);
        EXPECT_EQ(rows[i].sizeText, expected[i].size);
        EXPECT_EQ(rows[i].typeName, expected[i].type);
        EXPECT_EQ(rows[i].isFolder, i < 4);
        EXPECT_EQ(rows[i].path, folder / expected[i].text);
        EXPECT_EQ(rows[i].key, i < 4 ? keys.key(rows[i].path) : keys.fileKey(rows[i].path));
    }
    EXPECT_EQ(list.Files()[2].IconKey, "");  // README: drawn "default", keyed by nothing

    // Every key that needs a picture, once, with where to find it.
    EXPECT_EQ(list.takeNewIconKeys(), (std::vector<std::string>{pics, "mp3", setup}));
    ASSERT_NE(list.iconSource("mp3"), nullptr);
    EXPECT_FALSE(list.iconSource("mp3")->themeNames.empty());
    // "folder" and "default" are drawn by rows but are not among the keys that need a picture, so
    // "folder" has no source to look up.
    EXPECT_EQ(list.iconSource("folder"), nullptr);
    // Taking the keys empties the list of new ones, and a second scan of the same folder must not
    // report them again.
    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    EXPECT_TRUE(list.takeNewIconKeys().empty());
}

TEST_F(FileListTest, OnlyMP3ListsNamesEndingInMp3InAnyCase) {
    // The file named just "mp3" has no dot before the ending and must be filtered out along with
    // the jpg, leaving three of the five.
    for (const char* name : {"one.MP3", "two.mp3", "three.Mp3", "cover.jpg", "mp3"})
        writeFile(folder / name, bytes(1));
    settings::write(settingsFile, settings::keys::OnlyMP3, "1");
    ASSERT_TRUE(list.ScanFolder(folder.string()).ok());
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"one.MP3", "three.Mp3", "two.mp3"}));
    // The same list object sees the changed setting at its next scan, with no call to tell it.
    // This scan and the one above also pass a plain path where other tests pass a key.
    settings::write(settingsFile, settings::keys::OnlyMP3, "0");
    ASSERT_TRUE(list.ScanFolder(folder.string()).ok());
    EXPECT_EQ(rowTexts().size(), 5u);
}

TEST_F(FileListTest, TheDesktopAndAnEmptyFolder) {
    writeFile(tmp / "Desktop" / "on-desktop.mp3", bytes(1));
    // The word "Desktop" is a key, not a relative path: it leads to the folder given to FolderKeys
    // in the fixture.
    ASSERT_TRUE(list.ScanFolder("Desktop").ok());
    EXPECT_EQ(list.folder(), tmp / "Desktop");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"on-desktop.mp3"}));
    // Scanning an empty folder succeeds and also clears the row left from the Desktop.
    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    EXPECT_TRUE(list.FillLV().empty());
}

TEST_F(FileListTest, ANameThatIsNotUtf8IsListedAndRenamedByItsBytes) {
    // Five bytes that form no valid UTF-8 sequence, so the shown text has five replacement
    // characters before ".mp3". The dot also ends the last hex escape, which would otherwise take
    // in following hex digits.
    const std::string raw = "\xcf\xe5\xf1\xed\xff.mp3";  // Windows-1251 bytes
    writeFile(folder / raw, bytes(3));
    fs::create_directories(folder / "\xc0\xeb\xfc\xe1\xee\xec");
    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    const std::vector<ListRow> rows = list.FillLV();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, folder / "\xc0\xeb\xfc\xe1\xee\xec");
    EXPECT_EQ(rows[1].text, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.mp3");
    // The path keeps the raw bytes. A path rebuilt from the shown text would name a file that does
    // not exist, so a rename has to start from path.
    EXPECT_EQ(rows[1].path, folder / raw);

    auto renamed = renameInPlace(rows[1].path, "Песня.mp3", "Russian");
    ASSERT_TRUE(renamed.ok()) << renamed.error().description;
    // The folder with the raw name is still there; listFolder reports files only.
    EXPECT_EQ(test::listFolder(folder), (std::vector<std::string>{"Песня.mp3"}));
    // Unchanged when the shown name comes back as it was.
    auto same = renameInPlace(rows[0].path, rows[0].text, "English");
    ASSERT_FALSE(same.ok());
    EXPECT_EQ(same.error().description, "The name has not changed.");
}

TEST_F(FileListTest, AFailedListingKeepsWhatWasReadAndTellsADeviceWithoutAMedium) {
    // A missing folder is an ordinary error with its errno, and must not be taken for a drive
    // without a medium.
    auto missing = list.ScanFolder(keys.key(tmp / "missing"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_FALSE(isDeviceNotReady(missing.error()));
    EXPECT_TRUE(list.FillLV().empty());

    fs::create_directories(folder / "sub");
    writeFile(folder / "a.mp3", bytes(1));
    test::FaultyFileSystem faults;
    // The subfolders' listing, the desktop.ini test, then the files' listing fails.
    faults.failAt(test::Op::List, 3, ENOMEDIUM);
    auto noMedium = list.ScanFolder(keys.key(folder));
    // Guards the count of three: if the scan made fewer listings, the fault would not fire and the
    // checks below would prove nothing.
    ASSERT_TRUE(faults.fired());
    ASSERT_FALSE(noMedium.ok());
    EXPECT_TRUE(isDeviceNotReady(noMedium.error()));
    // The subfolder was read before the failure and stays; a.mp3 belongs to the listing that
    // failed.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"sub"}));
}

TEST_F(FileListTest, ColumnClicksSortAndMarkTheHeaders) {
    writeFile(folder / "Beta.mp3", bytes(1));
    writeFile(folder / "alpha.mp3", bytes(3000));
    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    using M = HeaderMark;
    EXPECT_EQ(list.columnMarks(), (std::array<M, 3>{M::Up, M::None, M::None}));
    // The direction is the one the next click will use, not the one now shown, so it is Descending
    // while the mark is Up.
    EXPECT_EQ(list.sortDirection(), SortDirection::Descending);

    list.columnClick(0, "Имя");  // descending, by character codes
    EXPECT_EQ(list.columnMarks(), (std::array<M, 3>{M::Down, M::None, M::None}));
    // Lower-case 'a' (0x61) has a higher code than 'B' (0x42), so alpha.mp3 leads in descending
    // order. Ignoring case would put Beta.mp3 first.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"alpha.mp3", "Beta.mp3"}));
    // One direction is shared by the columns: the click on the name turned it, so the first click
    // on the size sorts ascending, 1 byte before 3000.
    list.columnClick(1, "Size");  // ascending
    EXPECT_EQ(list.columnMarks(), (std::array<M, 3>{M::None, M::Up, M::None}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Beta.mp3", "alpha.mp3"}));
    list.columnClick(2, "Bitrate");  // sorts nothing, and still turns the direction
    EXPECT_EQ(list.sortDirection(), SortDirection::Ascending);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Beta.mp3", "alpha.mp3"}));
    list.resetColumnMarks();
    EXPECT_EQ(headerMarkKey(list.columnMarks()[0]), "up");
    EXPECT_EQ(headerMarkKey(list.columnMarks()[1]), "none");
}

// A folder read again for another program's change keeps the order the user sorted it in: the
// files still there in their places, a new one where the last sort puts it, after the files of
// the same key; without a sort since the folder was read, the scan's order. The column marks
// stay; reading another folder forgets the sort.
TEST_F(FileListTest, ReadAgainTheFilesKeepTheirSortedOrderAndNewOnesGoWhereTheSortPutsThem) {
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"a.mp3", 30}, {"b.mp3", 10}, {"c.mp3", 20}, {"d.mp3", 20}, {"e.mp3", 40}})
        writeFile(folder / name, bytes(size));
    ASSERT_TRUE(list.ScanFolder(keys.key(folder)).ok());
    list.columnClick(1, "Size");  // descending: e a c|d b, c and d in the sort's own order
    const std::vector<std::string> sorted = rowTexts();
    ASSERT_EQ(sorted.front(), "e.mp3");
    ASSERT_EQ(sorted.back(), "b.mp3");
    const auto marks = list.columnMarks();

    fs::remove(folder / "a.mp3");
    writeFile(folder / "0.mp3", bytes(20));    // among the 20s, after them
    writeFile(folder / "big.mp3", bytes(99));  // first
    writeFile(folder / "tiny.mp3", bytes(1));  // last
    ASSERT_TRUE(list.ScanFolderAgain().ok());
    std::vector<std::string> expected = {"big.mp3"};
    for (const std::string& name : sorted)
        if (name != "a.mp3") expected.push_back(name);
    expected.insert(expected.end() - 1, "0.mp3");
    expected.push_back("tiny.mp3");
    EXPECT_EQ(rowTexts(), expected);
    EXPECT_EQ(list.columnMarks(), marks);
    EXPECT_EQ(list.sortDirection(), SortDirection::Ascending);

    // Name ascending folds the letter case, as the sort does.
    list.columnClick(0, "Name");
    ASSERT_EQ(rowTexts().front(), "0.mp3");
    writeFile(folder / "Bz.mp3", bytes(1));
    ASSERT_TRUE(list.ScanFolderAgain().ok());
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"0.mp3", "b.mp3", "big.mp3", "Bz.mp3", "c.mp3",
                                                    "d.mp3", "e.mp3", "tiny.mp3"}));

    // Another folder read: its own order, and read again it stays so.
    fs::create_directories(tmp / "other");
    writeFile(tmp / "other" / "y.mp3", bytes(1));
    writeFile(tmp / "other" / "x.mp3", bytes(2));
    ASSERT_TRUE(list.ScanFolder(keys.key(tmp / "other")).ok());
    writeFile(tmp / "other" / "w.mp3", bytes(3));
    ASSERT_TRUE(list.ScanFolderAgain().ok());
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"w.mp3", "x.mp3", "y.mp3"}));
}

TEST_F(FileListTest, ALabelEditRenamesNothingWhenItCannot) {
    writeFile(folder / "song.mp3", std::string_view("song"));
    writeFile(folder / "taken.mp3", std::string_view("taken"));
    fs::create_directories(folder / "Album");
    // The reason is the start of the expected message, not the whole, because some messages go on
    // after it.
    struct Row {
        std::string text, language, reason;
    };
    const Row rows[] = {
        {"", "Russian", "Имя не может быть пустым."},
        {"", "English", "The name cannot be empty."},
        {"song.mp3", "English", "The name has not changed."},
        {"taken.mp3", "Russian", "Файл или папка с именем «taken.mp3» уже существует."},
        {"Album", "English", "A file or folder named \"Album\" already exists."},
        {"a/b.mp3", "English", "The name is not valid"},
        {std::string("a\0b", 3), "Russian", "Недопустимое имя"},
        {"..", "English", "The name is not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " " + row.language);
        auto renamed = renameInPlace(folder / "song.mp3", row.text, row.language);
        ASSERT_FALSE(renamed.ok());
        EXPECT_TRUE(renamed.error().description.starts_with(row.reason))
            << renamed.error().description;
    }
    // Checked after the whole table: no refusal may have moved or replaced a file.
    EXPECT_EQ(test::listFolder(folder), (std::vector<std::string>{"song.mp3", "taken.mp3"}));

    {
        // Lives in its own block so that the fault is gone before the renames below, which must
        // succeed. The name "new.mp3" is free, so the injected EACCES is the only reason to
        // refuse.
        test::FaultyFileSystem faults;
        faults.failAt(test::Op::Rename, 1, EACCES);
        auto refused = renameInPlace(folder / "song.mp3", "new.mp3", "English");
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description.starts_with("Could not rename \"song.mp3\": "));
    }
    // A change of case alone counts as a new name, unlike the identical "song.mp3" in the table.
    // The result holds the new full path.
    auto file = renameInPlace(folder / "song.mp3", "Song.mp3", "Russian");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(*file, folder / "Song.mp3");
    ASSERT_TRUE(renameInPlace(folder / "Album", "Альбом", "Russian").ok());
    EXPECT_TRUE(fs::is_directory(folder / "Альбом"));
    EXPECT_EQ(test::readFile(folder / "Song.mp3"), test::bytesOf("song"));
}

TEST_F(FileListTest, ARenameOntoAnotherNameOfTheSameFileLosesNothing) {
    // Two names of one file: the rename sees the "same file" a case change on FAT sees, takes the
    // detour over a free name, finds the name taken and puts the file back.
    writeFile(folder / "a.mp3", std::string_view("a"));
    // A hard link makes both names one file on any file system that supports links, so the case is
    // reached without a FAT volume.
    fs::create_hard_link(folder / "a.mp3", folder / "b.mp3");
    auto taken = renameInPlace(folder / "a.mp3", "b.mp3", "English");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().description, "A file or folder named \"b.mp3\" already exists.");
    // Both names must remain: a plain POSIX rename between two links of one file reports success
    // and does nothing, which would hide the conflict.
    EXPECT_EQ(test::listFolder(folder), (std::vector<std::string>{"a.mp3", "b.mp3"}));

    // When even the way back fails, the file stays under the free name, and the message says so.
    test::FaultyFileSystem faults;
    // The count starts with this rename, and its fourth call is the way back. A change in the
    // number of rename steps before it moves the fault to another step.
    faults.failAt(test::Op::Rename, 4, EIO);
    auto stranded = renameInPlace(folder / "a.mp3", "b.mp3", "English");
    ASSERT_FALSE(stranded.ok());
    const std::vector<std::string> names = test::listFolder(folder);
    ASSERT_EQ(names.size(), 2u);
    // The listing is sorted and '.' comes before 'b', so the free name is first and b.mp3 second.
    // The message must contain that name, or the user could not find the file.
    EXPECT_TRUE(names[0].starts_with(".tsm-rename-")) << names[0];
    EXPECT_NE(stranded.error().description.find(names[0]), std::string::npos);
}

}  // namespace
}  // namespace tsm::browser
