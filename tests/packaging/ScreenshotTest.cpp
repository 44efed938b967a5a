// The picture of the window that the AppStream metadata shows: the window offscreen in a
// temporary home whose music folder holds a few MP3 files made by lame and tagged by mutagen, on
// a machine with one file system, the first file clicked and its ID3v2 page open. Written to
// <build>/screenshots/appstream-main-window.png; scripts/make_screenshot.sh runs it on a virtual
// display of the window's size and makes the picture into packaging/screenshots/main-window.png.
// The test fails when the click does not show the file's tags or the picture cannot be written.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/CodePage.h"
#include "browser/Volumes.h"
#include "browser/ui/FileListView.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/ui/frmMain.h"
#include "metadata/PeerSupport.h"
#include "platform/Dialogs.h"
#include "settings/SettingsKeys.h"
#include "support/Mp3Builder.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
using peers::json;

// A square album cover in JPEG: a gradient and the album's name.
std::string coverJpeg(const QString& name) {
    QImage cover(300, 300, QImage::Format_RGB32);
    QPainter painter(&cover);
    QLinearGradient gradient(0, 0, 300, 300);
    gradient.setColorAt(0, QColor(43, 88, 118));
    gradient.setColorAt(1, QColor(78, 67, 118));
    painter.fillRect(cover.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font("DejaVu Sans", 26, QFont::Bold);
    painter.setFont(font);
    painter.drawText(cover.rect(), Qt::AlignCenter | Qt::TextWordWrap, name);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG", 85);
    return jpeg.toHex().toStdString();
}

json text(const char* id, const std::string& value) {
    return json{{"id", id}, {"encoding", 1}, {"text", {value}}};
}

struct Song {
    const char* file;
    std::string artist, title, album, year;
    int track, genre;
    std::string comment, composer;
};

TEST(AppStreamScreenshot, ShowsAFolderOfTaggedFilesWithOneClicked) {
    if (!haveCommand("lame") || !peers::haveMutagen())
        GTEST_SKIP() << "needs lame and python3-mutagen";
    TempHome home;
    const fs::path music = home.home() / "Музыка";
    fs::create_directories(music / "Город у воды");
    fs::create_directories(home.home() / "Desktop");
    home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Музыка\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");

    // Tagged as taggers tag them: ID3v2.3 in UTF-16, and ID3v1 in Windows-1251.
    const fs::path audio = peers::encodedAudio(peers::kPlainCbr);
    ASSERT_FALSE(audio.empty());
    const Song songs[] = {
        {"01 - Северный ветер.mp3", "Белые ночи", "Северный ветер", "Город у воды", "1989", 1, 17,
         "Первый альбом", "Анна Белова"},
        {"02 - Под мостом.mp3", "Белые ночи", "Под мостом", "Город у воды", "1989", 2, 17, "",
         "Анна Белова"},
        {"03 - Morning Tide.mp3", "The Harbour Lights", "Morning Tide", "Coastline", "2004", 3, 13,
         "", ""},
        {"04 - Last Ferry.mp3", "The Harbour Lights", "Last Ferry", "Coastline", "2004", 4, 13, "",
         ""},
    };
    const CodePage cp1251(CodePageId::Windows1251);
    auto v1Text = [&cp1251](const std::string& utf8) {
        const Bytes bytes = cp1251.encode(utf8);
        return std::string(bytes.begin(), bytes.end());
    };
    for (const Song& song : songs) {
        const fs::path path = music / song.file;
        fs::copy_file(audio, path);
        json frames = {text("TIT2", song.title),
                       text("TPE1", song.artist),
                       text("TALB", song.album),
                       text("TYER", song.year),
                       text("TRCK", std::to_string(song.track)),
                       text("TCON", "(" + std::to_string(song.genre) + ")")};
        if (!song.comment.empty())
            frames.push_back(json{{"id", "COMM"},
                                  {"encoding", 1},
                                  {"lang", "rus"},
                                  {"desc", ""},
                                  {"text", {song.comment}}});
        if (!song.composer.empty()) frames.push_back(text("TCOM", song.composer));
        if (song.track == 1) {
            frames.push_back(json{{"id", "APIC"},
                                  {"encoding", 0},
                                  {"mime", "image/jpeg"},
                                  {"type", 3},
                                  {"desc", ""},
                                  {"data_hex", coverJpeg("Город у воды")}});
            frames.push_back(
                json{{"id", "USLT"},
                     {"encoding", 1},
                     {"lang", "rus"},
                     {"desc", ""},
                     {"text", "Северный ветер над рекой\r\nНочь светла, и город спит"}});
        }
        ASSERT_TRUE(peers::mutagenWrite(path, json{{"version", 3}, {"frames", frames}}));
        Bytes bytes = readFile(path);
        const Bytes v1 = id3v1Record(V1{.title = v1Text(song.title),
                                        .artist = v1Text(song.artist),
                                        .album = v1Text(song.album),
                                        .year = song.year,
                                        .comment = v1Text(song.comment),
                                        .track = song.track,
                                        .genre = song.genre - 1});
        bytes.insert(bytes.end(), v1.begin(), v1.end());
        writeFile(path, bytes);
    }

    // English captions, the list as a table, a mask, a window of 1000 by 720 pixels at 96 dots per
    // inch in the top left corner (on the offscreen platform's smaller screen it fills the screen).
    for (const auto& [key, value] :
         {std::pair{settings::keys::Language, "English"}, std::pair{settings::keys::View, "3"},
          std::pair{settings::keys::FormLeft, "0"}, std::pair{settings::keys::FormTop, "0"},
          std::pair{settings::keys::FormWidth, "15000"},
          std::pair{settings::keys::FormHeight, "10800"},
          // The mask Track - Artist - Title.
          std::pair{settings::keys::MaskPart[0], "6"}, std::pair{settings::keys::MaskPart[1], "1"},
          std::pair{settings::keys::MaskPart[2], "3"}, std::pair{settings::keys::Splitter, "3300"}})
        settings::write(home.settingsFile(), key, value);
    // A machine with one file system, from a mount table of its own.
    const fs::path mountInfo = home.root() / "mountinfo";
    writeFile(mountInfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    browser::MachinePaths machine;
    machine.mountInfo = mountInfo;
    machine.sys = home.root() / "sys";
    machine.labels = home.root() / "labels";

    platform::ScriptedDialogs dialogs;
    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);
    mainwindow::frmMain window(state, home.env, browser::systemVolumes(home.home(), machine));
    window.show();
    QCoreApplication::processEvents();
    browser::FileListView& list = window.list();
    int first = -1;
    for (int i = 0; i < list.count() && first < 0; ++i)
        if (list.row(i).text == songs[0].file) first = i;
    ASSERT_GE(first, 0) << "the file is not in the list";
    list.selectRow(first);
    window.ItemClick(first);
    window.editor().setCurrentIndex(editor::TabId3v2);
    QCoreApplication::processEvents();
    auto* title = window.findChild<QLineEdit*>("txtTitle(0)");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), songs[0].title);

    // The banner's pictures move: scripts/make_screenshot.sh lets them come to rest.
    if (const char* settle = std::getenv("TSM_SCREENSHOT_SETTLE_MS"))
        QTest::qWait(std::atoi(settle));
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    EXPECT_TRUE(picture.save(QString::fromStdString((out / "appstream-main-window.png").string())));
    state.saveGuard = 2;  // leave the settings as they are
}

}  // namespace
}  // namespace tsm::test
