// Where the pictures come from: the standard images and their lists, one image per drive type,
// a folder's own icon as its desktop.ini names it in the encodings Windows writes, the own icons
// of launchers and .ico files, and type names from the MIME database by name alone.

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <filesystem>
#include <string>

#include "base/Unicode.h"
#include "browser/Ico.h"
#include "support/TestSupport.h"

namespace tsm::browser::Ico {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

TEST(Ico, StandardImagesGoIntoTheirLists) {
    const std::vector<StandardImage> images = GetIcons();
    // The loop below runs over images but also indexes lists, which has four rows. Stopping here
    // on another count keeps i within that array.
    ASSERT_EQ(images.size(), 4u);
    // Each row is a key and its large, small and tree flags. Rows are matched by position, so the
    // order in which GetIcons returns the images is checked too.
    const std::tuple<std::string_view, bool, bool, bool> lists[] = {
        {"folder", true, true, true},
        {"efolder", false, false, true},
        {"default", true, true, false},
        {"desktop", false, false, true},
    };
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& [key, large, small, tree] = lists[i];
        EXPECT_EQ(images[i].key, key);
        EXPECT_EQ(images[i].large, large) << key;
        EXPECT_EQ(images[i].small, small) << key;
        EXPECT_EQ(images[i].tree, tree) << key;
        EXPECT_FALSE(images[i].source.themeNames.empty()) << key;
    }
}

TEST(Ico, OneImagePerDriveTypeInTheOrderMet) {
    // Volumes 0 and 2 keep the default type, which is expected to give "fixed"; 1 and 3 are
    // remote. Four volumes thus give two images, "fixed" first because volume 0 is met first.
    std::vector<Volume> volumes(4);
    volumes[1].type = DriveType::Remote;
    volumes[3].type = DriveType::Remote;
    const auto images = LoadDriveIcons(volumes);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].first, "fixed");
    EXPECT_EQ(images[1].first, "remote");
    EXPECT_EQ(images[1].second, driveIcon(DriveType::Remote));
}

TEST(Ico, AFolderIconNamedByDesktopIni) {
    test::TempDir tmp;
    struct Row {
        std::string name;
        Bytes ini;
        bool found;
    };
    // A found row needs the ",0" index cut from "icon.ico,0", or the section matched in lower case
    // and the backslash in "sub\icon.ico" read as a folder separator. The others leave the file
    // empty: a Windows drive path, a file that is not there, a key outside the shell section, and
    // a file of the wrong kind.
    const Row rows[] = {
        {"utf16", unicode::encodeUtf16WithBom("[.ShellClassInfo]\r\nIconResource=icon.ico,0\r\n"),
         true},
        {"iconfile", test::bytesOf("[.shellclassinfo]\nIconFile=sub\\icon.ico\nIconIndex=0\n"),
         true},
        {"windows", test::bytesOf("[.ShellClassInfo]\nIconResource=C:\\Windows\\imageres.dll,-3\n"),
         false},
        {"missing", test::bytesOf("[.ShellClassInfo]\nIconResource=gone.ico,0\n"), false},
        {"other-section", test::bytesOf("[ViewState]\nIconFile=icon.ico\n"), false},
        {"not-a-picture", test::bytesOf("[.ShellClassInfo]\nIconResource=icon.dll,0\n"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = tmp / row.name;
        // Each folder gets the same files, so only the ini text decides the result. icon.dll
        // really exists, so its row is turned down for what it is and not for being absent.
        fs::create_directories(folder / "sub");
        writeFile(folder / "desktop.ini", row.ini);
        writeFile(folder / "icon.ico", std::string_view("ico"));
        writeFile(folder / "sub" / "icon.ico", std::string_view("ico"));
        writeFile(folder / "icon.dll", std::string_view("dll"));
        EXPECT_TRUE(hasDesktopIni(folder));
        const IconSource source = folderIcon(folder);
        // The theme name "folder" is expected in both cases, so a folder whose ini leads nowhere
        // still has a picture.
        EXPECT_EQ(source.themeNames, (std::vector<std::string>{"folder"}));
        if (!row.found) {
            EXPECT_TRUE(source.file.empty()) << source.file;
        } else {
            EXPECT_TRUE(source.file == folder / "icon.ico" ||
                        source.file == folder / "sub/icon.ico")
                << source.file;
        }
    }
    // A folder that does not exist answers false like one without the file.
    EXPECT_FALSE(hasDesktopIni(tmp / "missing-folder"));
}

TEST(Ico, TypeNamesComeFromTheDatabaseByNameAndOwnIconsFromTheFile) {
    test::TempDir tmp;
    ShellIcons shell;
    QMimeDatabase db;
    // Content that says otherwise is never looked at.
    writeFile(tmp / "song.mp3", std::string_view("%PDF-1.4"));
    const FileType& mp3 = shell.fileType("song.mp3");
    // The expected values come from the installed database, so the test does not depend on its
    // wording or language.
    const QMimeType expected = db.mimeTypeForFile("x.mp3", QMimeDatabase::MatchExtension);
    EXPECT_EQ(mp3.mimeName, expected.name().toStdString());
    EXPECT_EQ(mp3.typeName, expected.comment().trimmed().toStdString());
    EXPECT_EQ(mp3.icon.themeNames.front(), expected.iconName().toStdString());
    // The addresses are compared: the upper-case extension must lead to the same stored entry, not
    // to an equal copy.
    EXPECT_EQ(&shell.fileType("other.MP3"), &mp3);  // one entry per MIME type
    EXPECT_EQ(shell.folderType().mimeName, "inode/directory");

    EXPECT_TRUE(hasOwnIcon("exe"));
    EXPECT_TRUE(hasOwnIcon("desktop"));
    EXPECT_FALSE(hasOwnIcon("mp3"));

    // The plain Icon key must win over the Icon[ru] line before it, and "audacious.png" loses its
    // extension to become a theme name.
    writeFile(tmp / "app.desktop",
              std::string_view("[Desktop Entry]\nName=App\nIcon[ru]=other\nIcon=audacious.png\n"));
    writeFile(tmp / "abs.desktop", std::string_view("[Desktop Entry]\nIcon=/usr/share/x.svg\n"));
    const FileType& launcher = shell.fileType("app.desktop");
    EXPECT_EQ(shell.ownIcon(tmp / "app.desktop", "desktop", launcher).themeNames.front(),
              "audacious");
    // An absolute Icon path comes back as a file instead of a theme name. The test does not create
    // x.svg, so the result must not depend on its being there.
    EXPECT_EQ(shell.ownIcon(tmp / "abs.desktop", "desktop", launcher).file, "/usr/share/x.svg");
    // An .ico file is its own picture; a.ico is never written here, so its path alone gives the
    // answer.
    EXPECT_EQ(shell.ownIcon(tmp / "a.ico", "ico", shell.fileType("a.ico")).file, tmp / "a.ico");
}

}  // namespace
}  // namespace tsm::browser::Ico
