// The banner pane offscreen, driven as the main window drives it: LoadImages at start-up, step()
// on each tick of TimerBanner, deleteBannerFiles at exit; clicks go to a recording shell.

#include <gtest/gtest.h>

#include <QImageReader>
#include <QMovie>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "extras/Banners.h"
#include "extras/ui/BannerPane.h"
#include "mainwindow/Commands.h"
#include "platform/Shell.h"
#include "settings/Global.h"
#include "support/TestSupport.h"

namespace tsm::extras {
namespace {

namespace fs = std::filesystem;

class BannerPaneTest : public ::testing::Test {
protected:
    // The pane is already built when this body runs, so it sees the temporary folder only because
    // it reads the shared state later, when it is used.
    BannerPaneTest() {
        state.temporaryFolder = dir.privateFolder();
        pane.setHelpFile(dir / "share" / "help.htm");
        // A twip is 1/1440 inch, so 7330 / 1440 * 96 is about 489 and 1020 / 1440 * 96 is 68. The
        // pane is thus slightly larger than the image, which leaves an edge for the pointer tests.
        pane.resize(489, 68);  // the web view's 7330 x 1020 twips at 96 dots per inch
        pane.show();
    }

    fs::path temp(const std::string& name) const { return state.temporaryFolder / name; }

    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&pane, button, Qt::NoModifier, at);
    }

    test::TempDir dir;
    Global::State state;
    // The pane works on this very state object, so a test can change the language or the banner
    // key between two calls. The state is declared first because it must exist before the pane and
    // outlive it.
    BannerPane pane{state};
    platform::RecordingShell shell;
};

TEST_F(BannerPaneTest, StartUpShowsTheProgramsOwnBannerPlayingFromItsFiles) {
    pane.LoadImages();
    EXPECT_EQ(pane.objectName(), "Web1");
    EXPECT_EQ(pane.key(), "SITE");
    EXPECT_EQ(pane.pageFile(), temp("SITE.htm"));
    // The page name is in capitals and the image names are in small letters, which matters on a
    // file system that tells them apart.
    for (const char* name : {"SITE.htm", "site.tmp", "logo.tmp"})
        EXPECT_TRUE(fs::exists(temp(name))) << name;
    ASSERT_NE(pane.movie(), nullptr);
    EXPECT_EQ(pane.movie()->state(), QMovie::Running);
    EXPECT_GT(pane.movie()->frameCount(), 1);
    EXPECT_EQ(pane.currentImage().size(), BannerSize);

    // Hiding pauses the movie and showing resumes it, so no frames are played for a pane nobody
    // can see.
    pane.hide();
    EXPECT_EQ(pane.movie()->state(), QMovie::Paused);
    pane.step();  // a banner that comes while the pane is hidden waits too
    EXPECT_EQ(pane.movie()->state(), QMovie::Paused);
    pane.show();
    EXPECT_EQ(pane.movie()->state(), QMovie::Running);
}

TEST_F(BannerPaneTest, FourStepsComeBackToTheProgramsOwnBannerWithTheKeyAsToolTip) {
    pane.LoadImages();
    // LoadImages has already shown SITE, so the first step goes to the banner after it and the
    // fourth wraps round.
    for (const char* key : {"MASK", "BATCH", "PLAYER", "SITE"}) {
        SCOPED_TRACE(key);
        pane.step();
        EXPECT_EQ(pane.key(), key);
        // The position in the rotation lives in the shared state, and the pane's key has to agree
        // with it.
        EXPECT_EQ(state.bannerKey, key);
        EXPECT_EQ(pane.toolTip().toStdString(), key);
        EXPECT_EQ(pane.pageFile(), temp(bannerPageName(key)));
        EXPECT_TRUE(fs::exists(temp(bannerImageName(key))));
        EXPECT_EQ(pane.currentImage().size(), BannerSize);
    }
}

TEST_F(BannerPaneTest, AStepReusesFilesLeftByAnEarlierRunAndStartUpReplacesThem) {
    // An earlier run left other pictures under the names: the step shows them as they are.
    fs::create_directories(state.temporaryFolder);
    ASSERT_TRUE(writeBannerFiles(state.temporaryFolder, "SITE"));
    // The logo is 256 by 192 and a banner 468 by 60, so the size of the shown image tells whether
    // the old file or a newly written one was used.
    fs::copy_file(temp("logo.tmp"), temp("mask.tmp"));
    fs::copy_file(temp("logo.tmp"), temp("site.tmp"), fs::copy_options::overwrite_existing);
    pane.step();
    EXPECT_EQ(pane.key(), "MASK");
    EXPECT_EQ(pane.currentImage().size(), LogoSize);

    // The step moved the key on to MASK, so it is set back to make LoadImages show SITE, whose
    // image file was replaced above.
    state.bannerKey = "SITE";
    pane.LoadImages();
    EXPECT_EQ(pane.currentImage().size(), BannerSize);
}

TEST_F(BannerPaneTest, APageThatCannotBeShownLeavesThePaneAsItWas) {
    pane.LoadImages();
    const QImage before = pane.currentImage();
    // This page has a link of its own but no image file. The link must not be taken over before
    // the image has loaded, or the old picture would open the new address.
    test::writeFile(temp("noimage.htm"),
                    std::string_view(R"(<a href="x"><img src="gone.tmp"></a>)"));
    test::writeFile(temp("text.tmp"), std::string_view("no picture"));
    test::writeFile(temp("text.htm"), std::string_view(R"(<img src="text.tmp">)"));
    // The four cases are a page that does not exist, an image that does not exist, an image that
    // cannot be decoded, and a picture passed in place of a page.
    for (const char* page : {"missing.htm", "noimage.htm", "text.htm", "site.tmp"}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(pane.Navigate(temp(page)));
        EXPECT_EQ(pane.pageFile(), temp("SITE.htm"));
        EXPECT_EQ(pane.linkTarget().toString().toStdString(), mainwindow::HomePageAddress);
    }
    EXPECT_EQ(pane.currentImage(), before);
}

TEST_F(BannerPaneTest, AStepWhoseFilesCannotBeWrittenKeepsTheBannerShown) {
    pane.LoadImages();
    // A folder cannot be opened for writing as a file, so this makes the step fail without
    // touching any permissions.
    fs::create_directory(temp("mask.tmp"));  // the image's name is taken by a folder
    pane.step();
    // The key moves on even though the page does not, so the next step tries BATCH instead of
    // being stuck on MASK.
    EXPECT_EQ(pane.key(), "MASK");
    EXPECT_EQ(pane.pageFile(), temp("SITE.htm"));
    pane.step();
    EXPECT_EQ(pane.pageFile(), temp("BATCH.htm"));
}

TEST_F(BannerPaneTest, WithoutAPrivateFolderThePaneStaysEmptyButTheRotationGoesOn) {
    state.temporaryFolder.clear();
    const fs::path before = fs::current_path();
    // With an empty folder, a file name on its own would be a relative path. Working inside the
    // test folder makes any file written that way show up in the listing below.
    fs::current_path(dir.path());
    pane.LoadImages();
    pane.step();
    // The working folder belongs to the whole process, so it is restored before the checks.
    fs::current_path(before);
    EXPECT_EQ(pane.movie(), nullptr);
    EXPECT_EQ(pane.key(), "MASK");
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{});
}

TEST_F(BannerPaneTest, AClickOnTheImageOpensTheLinkInTheLanguageOfTheMoment) {
    pane.LoadImages();
    click({10, 10});
    pane.step();
    // The language changes after the page has been loaded, so the address must be worked out at
    // the click and not when the banner appears.
    state.language = "English";
    click({400, 50});
    state.language = "Russian";
    // There is no step before this click, so the same banner gives a different address through the
    // language alone.
    click({234, 30});
    const std::string help =
        QUrl::fromLocalFile(QString::fromStdString((dir / "share" / "help.htm").string()))
            .toString()
            .toStdString();
    // A fatal check, because the lines below index the list.
    ASSERT_EQ(shell.addresses.size(), 3u);
    EXPECT_EQ(shell.addresses[0].toStdString(), mainwindow::HomePageAddress);
    EXPECT_EQ(shell.addresses[1].toStdString(), help + "#en-mask");
    EXPECT_EQ(shell.addresses[2].toStdString(), help + "#mask");
    // Links go to the shell as addresses, and even the local help page is not opened as a file.
    EXPECT_TRUE(shell.opened.empty());
}

// The points beside the image still lie inside the 489 by 68 pane, so the pane does receive these
// clicks and has to judge them by position.
TEST_F(BannerPaneTest, OnlyALeftClickOnTheImageOpensAnything) {
    click({10, 10});  // no page yet
    pane.LoadImages();
    click({480, 30});  // right of the 468 pixels of the image
    click({10, 64});   // below its 60
    click({10, 10}, Qt::RightButton);
    EXPECT_TRUE(shell.addresses.empty());
}

TEST_F(BannerPaneTest, ThePointerIsAHandOverTheImageOnly) {
    pane.LoadImages();
    QTest::mouseMove(&pane, {100, 30});
    EXPECT_EQ(pane.cursor().shape(), Qt::PointingHandCursor);
    // The second move shows that the hand is taken back when the pointer leaves the image while
    // still over the pane.
    QTest::mouseMove(&pane, {480, 30});
    EXPECT_EQ(pane.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BannerPaneTest, NoFileStaysOpenAndTheFilesGoAtExit) {
    pane.LoadImages();
    // Four steps write the files of each banner, so both the search for open files and the
    // deletion cover the full set.
    for (int i = 0; i < 4; ++i) pane.step();
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be gone by the time its link is read. The error code turns that into an
        // empty path instead of an exception.
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        EXPECT_NE(target.parent_path(), state.temporaryFolder) << target;
    }
    deleteBannerFiles(state.temporaryFolder);
    EXPECT_TRUE(test::listFolder(state.temporaryFolder).empty());
    // The pane still plays what it read.
    pane.movie()->jumpToNextFrame();
    EXPECT_EQ(pane.currentImage().size(), BannerSize);
}

// The pictures themselves: the sizes the pages and the about box rely on, and animated.
TEST(BannerPictures, BannersAre468By60AndTheLogo256By192AllAnimated) {
    struct Row {
        const char* resource;
        QSize size;
    };
    for (const Row& row :
         {Row{"SITE", BannerSize}, Row{"MASK", BannerSize}, Row{"BATCH", BannerSize},
          Row{"PLAYER", BannerSize}, Row{"LOGO", LogoSize}}) {
        SCOPED_TRACE(row.resource);
        // The buffer points at these bytes and the reader at the buffer, so they are declared in
        // this order and the bytes are kept in a local variable.
        QByteArray bytes = *bannerResource(row.resource);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "gif");
        EXPECT_EQ(reader.size(), row.size);
        EXPECT_TRUE(reader.supportsAnimation());
        // A GIF may hold a single picture, so support for animation alone does not prove that
        // there is more than one frame.
        EXPECT_GT(reader.imageCount(), 1);
        EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
    }
}

}  // namespace
}  // namespace tsm::extras
