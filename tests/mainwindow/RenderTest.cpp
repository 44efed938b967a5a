// Renders the main window to PNG files in the build folder, in both languages and each view of
// the file list, so that a person can look at it: <build>/screenshots/main-<language>-<view>.png.
// The banner is shown at its last frame, which holds its whole text, as it stands once its
// movie has run. The test fails only when a picture cannot be made or written.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMovie>
#include <QPixmap>

#include <filesystem>
#include <memory>
#include <string>

#include "browser/ui/FileListView.h"
#include "extras/ui/BannerPane.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "settings/SettingsKeys.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;

// A GIF cannot be entered at any frame: the movie is stopped and walked to its last.
void showLastBannerFrame(QWidget& window) {
    auto* pane = window.findChild<extras::BannerPane*>();
    if (!pane || !pane->movie()) return;
    QMovie& movie = *pane->movie();
    movie.stop();
    while (movie.currentFrameNumber() < movie.frameCount() - 1 && movie.jumpToNextFrame()) {
    }
}

TEST(RenderMainWindow, WritesAPictureOfEachViewInBothLanguages) {
    test::TempHome home;
    const fs::path music = home.home() / "Музыка";
    for (const char* folder : {"Альбомы", "Live", "Singles"})
        fs::create_directories(music / folder);
    int size = 1000;
    for (const char* file : {"01 - Кино - Группа крови.mp3", "02 - Artist - Title.mp3", "cover.jpg",
                             "notes.txt", "README"}) {
        test::writeFile(music / file, std::string(static_cast<std::size_t>(size), 'x'));
        size *= 7;
    }
    home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
    settings::write(home.settingsFile(), settings::keys::Editor, "False");
    settings::write(home.settingsFile(), settings::keys::FormWidth, "12000");
    settings::write(home.settingsFile(), settings::keys::FormHeight, "7500");

    platform::ScriptedDialogs dialogs;
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    for (const char* language : {"Russian", "English"}) {
        settings::write(home.settingsFile(), settings::keys::Language, language);
        Global::State state;
        ASSERT_EQ(Global::Main(state, home.programFolder(), home.env),
                  Global::StartResult::Started);
        browser::Volume volume;
        volume.path = volume.mountPoint = home.root();
        volume.label = "Test";
        frmMain window(state, home.env, std::vector<browser::Volume>{volume});
        window.show();
        QCoreApplication::processEvents();
        showLastBannerFrame(window);
        for (const char* view : {"ID_Icon", "ID_SmallIcon", "ID_List", "ID_Detail"}) {
            window.bar().tool(view)->trigger();
            QCoreApplication::processEvents();
            const QImage picture = window.grab().toImage();
            ASSERT_FALSE(picture.isNull());
            const fs::path file =
                out / (std::string("main-") + language + "-" + (view + 3) + ".png");
            EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
        }
        state.saveGuard = 2;  // leave the settings of this run as they are
    }
}

}  // namespace
}  // namespace tsm::mainwindow
