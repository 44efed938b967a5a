// Renders each tab of the options dialog in both languages to PNG files in the build folder, so
// that a person can look at it: <build>/screenshots/options-<language>-<tab>.png. The test fails
// only when a picture cannot be made or written.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

#include <filesystem>
#include <string>

#include "settings/SettingsKeys.h"
#include "settings/ui/frmOptions.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

namespace fs = std::filesystem;

TEST(RenderOptions, WritesAPictureOfEachTabInBothLanguages) {
    test::TempDir dir;
    const fs::path ini = dir / "tsm.ini";
    // One group on with some of its fields, the other off, so both looks are in the pictures.
    settings::write(ini, settings::keys::StartFolder, "/home/alice/Музыка/");
    settings::write(ini, settings::keys::FromID3v2, "1");
    settings::write(ini, settings::keys::Composer, "1");
    settings::write(ini, settings::keys::Encoded, "1");
    settings::write(ini, settings::keys::SubDir, "1");

    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    for (const char* language : {"Russian", "English"}) {
        frmOptions dialog({.settingsFile = ini,
                           .language = language,
                           .playerName = "Audacious",
                           .playerPath = "/usr/bin/audacious",
                           .setPlayerPath = {},
                           .fallbackStartFolder = dir.path(),
                           .folderKey = {}});
        dialog.show();
        auto* tabs = dialog.findChild<QTabWidget*>("Tabs");
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QImage picture = dialog.grab().toImage();
            ASSERT_FALSE(picture.isNull());
            // "tabFiles" gives "options-Russian-Files.png".
            const std::string tab = tabs->widget(i)->objectName().mid(3).toStdString();
            const fs::path file = out / ("options-" + std::string(language) + "-" + tab + ".png");
            EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
        }
    }
}

}  // namespace
}  // namespace tsm
