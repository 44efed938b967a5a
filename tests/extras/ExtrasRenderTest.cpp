// Pictures of the banner pane with each banner and of the about box in both languages, so that a
// person can look at them: <build>/screenshots/banner-<KEY>.png and about-<language>.png. Each
// banner is shown at its last frame, which holds its text. The test fails only when a picture
// cannot be made or written.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMovie>
#include <QPixmap>

#include <filesystem>
#include <string>

#include "extras/Banners.h"
#include "extras/ui/BannerPane.h"
#include "extras/ui/frmAbout.h"
#include "settings/Global.h"
#include "support/TestSupport.h"

namespace tsm::extras {
namespace {

namespace fs = std::filesystem;

void save(QWidget& widget, const std::string& name) {
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    QCoreApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const fs::path file = out / (name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
}

// A GIF cannot be entered at any frame: the movie is stopped and walked to it.
void showFrame(QMovie& movie, int frame) {
    movie.stop();
    while (movie.currentFrameNumber() < frame && movie.jumpToNextFrame()) {
    }
}

TEST(RenderExtras, WritesAPictureOfEachBannerAndOfTheAboutBoxInBothLanguages) {
    test::TempDir dir;
    Global::State state;
    state.temporaryFolder = dir.privateFolder();
    BannerPane pane(state);
    pane.resize(489, 68);
    pane.show();
    pane.LoadImages();
    for (std::size_t i = 0; i < BannerKeys.size(); ++i) {
        ASSERT_NE(pane.movie(), nullptr);
        showFrame(*pane.movie(), pane.movie()->frameCount() - 1);
        save(pane, "banner-" + pane.key());
        pane.step();
    }

    for (const char* language : {"Russian", "English"}) {
        frmAbout box(language, state.temporaryFolder);
        box.show();
        // The moment the hammer strikes.
        showFrame(*box.logo(), 6);
        save(box, std::string("about-") + language);
    }
}

}  // namespace
}  // namespace tsm::extras
