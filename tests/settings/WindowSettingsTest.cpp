// The window's geometry and settings: twips and pixels at several resolutions, a window brought
// back from off every screen, the settings the load handler reads (hand-edited values included)
// and SaveSet, which writes once per run in its order.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/Geometry.h"
#include "settings/Global.h"
#include "settings/SettingsKeys.h"
#include "settings/WindowSettings.h"
#include "support/TempHome.h"

namespace tsm::settings {
// It stands in Rect's own namespace because GoogleTest finds it by argument-dependent lookup;
// elsewhere a failed comparison would not print the rectangle in this form.
static void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
}  // namespace tsm::settings

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::Rect;

// An inch has 1440 twips, so pixels are twips * dpi / 1440, rounded to the nearest: 8000 at 96
// gives 533.3 and so 533, -1000 gives -66.7 and so -67, 7 gives 0.47 and so 0, 8 gives 0.53 and so
// 1. A resolution of 0 counts as 96, and a result too large for an int stops at 2147483647.
TEST(Twips, ConvertAtTheScreensResolution) {
    struct Row {
        double twips;
        double dpi;
        int pixels;
    };
    const Row rows[] = {
        {1440, 96, 96},  {15, 96, 1},      {8000, 96, 533},        {5000, 96, 333},
        {1000, 120, 83}, {2500, 144, 250}, {-1000, 96, -67},       {7, 96, 0},
        {8, 96, 1},      {1440, 0, 96},    {1e12, 96, 2147483647},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.twips) + " twips at " + std::to_string(row.dpi));
        EXPECT_EQ(settings::twipsToPixels(row.twips, row.dpi), row.pixels);
    }
    EXPECT_EQ(settings::pixelsToTwips(96, 96), 1440);
    // At 96 dpi a pixel is 15 twips: 533 * 15 = 7995, not the 8000 that also converts to 533
    // pixels.
    EXPECT_EQ(settings::pixelsToTwips(533, 96), 7995);
}

// The trip from pixels to twips and back must not move a window. At 288 dpi, the finest here, a
// pixel is still 5 twips, so a twip value off by half a twip is off by only 0.1 pixel and rounds
// back to the same pixel.
TEST(Twips, WholePixelsSurviveTheRoundTrip) {
    for (double dpi : {72.0, 96.0, 110.0, 120.0, 144.0, 163.0, 192.0, 240.0, 288.0}) {
        for (int pixels : {-3000, -1, 0, 1, 7, 533, 1919, 3840, 7679}) {
            SCOPED_TRACE(std::to_string(pixels) + " px at " + std::to_string(dpi));
            EXPECT_EQ(settings::twipsToPixels(settings::pixelsToTwips(pixels, dpi), dpi), pixels);
        }
    }
}

// A window that shares some area with a screen keeps its place, even if most of it is outside.
// Otherwise its size is cut to the nearest screen and its position moved just far enough to fit:
// from x = 2500 with a width of 800 on a 1920 screen, x becomes 1920 - 800 = 1120.
TEST(OffScreen, AWindowOffEveryScreenComesOntoTheNearest) {
    const std::vector<Rect> one = {{0, 0, 1920, 1080}};
    const std::vector<Rect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Row {
        const char* name;
        Rect window;
        std::vector<Rect> screens;
        Rect expected;
    };
    const Row rows[] = {
        {"on the screen", {100, 100, 800, 600}, one, {100, 100, 800, 600}},
        {"partly off stays", {1800, 1000, 800, 600}, one, {1800, 1000, 800, 600}},
        {"off to the right", {2500, 100, 800, 600}, one, {1120, 100, 800, 600}},
        {"off above and left", {-5000, -900, 800, 600}, one, {0, 0, 800, 600}},
        {"larger than the screen", {3000, 2000, 2400, 1500}, one, {0, 0, 1920, 1080}},
        {"touching the edge is off", {1920, 0, 100, 100}, one, {1820, 0, 100, 100}},
        {"second screen was unplugged", {2000, 100, 800, 600}, one, {1120, 100, 800, 600}},
        {"on the second screen", {2000, 100, 800, 600}, two, {2000, 100, 800, 600}},
        {"below the second screen", {2500, 1500, 800, 600}, two, {2400, 424, 800, 600}},
        {"no screens", {5000, 5000, 10, 10}, {}, {5000, 5000, 10, 10}},
        {"an empty screen is none", {5000, 5000, 10, 10}, {{0, 0, 0, 0}}, {5000, 5000, 10, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With two screens the limits are those of the nearest one, offset included: the second
        // spans x 1920 to 3200 and y 0 to 1024, so the window at (2500, 1500) ends at 3200 - 800 =
        // 2400 and 1024 - 600 = 424.
        EXPECT_EQ(settings::bringOnScreen(row.window, row.screens), row.expected);
    }
}

TEST(WindowSettings, HandEditedValuesThatDoNotConvertAreSkipped) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    writeFile(file, std::string_view("[Size]\nFormTop=abc\nFormLeft=-300\nFormWidth=-5\n"
                                     "FormHeight=4500.6\nSplitter=1e400\nWindowState=3\n"
                                     "[Start]\nView=2\nBanner=maybe\nTree=False\nEditor=0\n"
                                     "Grid=tRUE\nWinampBarVisible=no\nWinampBarStatus=x\n"));
    // A negative position is valid but a negative width is not, a fraction is rounded (4500.6 to
    // 4501), and 1e400 is beyond a double. Each value is judged alone, so a bad one does not take
    // its neighbours with it.
    const settings::StoredWindowSettings s = settings::readWindowSettings(file);
    EXPECT_EQ(s.top, std::nullopt);
    EXPECT_EQ(s.left, -300);
    EXPECT_EQ(s.width, std::nullopt);
    EXPECT_EQ(s.height, 4501);
    EXPECT_EQ(s.splitter, std::nullopt);
    // Only a value that converts counts as stored.
    EXPECT_FALSE(s.widthStored);
    EXPECT_TRUE(s.heightStored);
    EXPECT_FALSE(s.splitterStored);
    EXPECT_EQ(s.windowState, std::nullopt);
    EXPECT_EQ(s.view, 2);
    EXPECT_TRUE(s.banner) << "a switch that is not a boolean shows its panel";
    EXPECT_FALSE(s.tree);
    EXPECT_FALSE(s.editor);
    EXPECT_TRUE(s.grid);
    // "no" is not a boolean here, so the bar is shown like the banner with "maybe"; only False in
    // the file hides a panel.
    EXPECT_TRUE(s.playerBarVisible);
    EXPECT_EQ(s.playerBarStatus, std::nullopt);

    writeFile(file, std::string_view("[Start]\nView=4\n"));
    // The highest view read back in these tests is 3; 4 is refused just like a text that is no
    // number.
    EXPECT_EQ(settings::readWindowSettings(file).view, std::nullopt);
}

// Gives the lines in file order without the empty ones, so the comparisons below hold the order of
// sections and keys but not the blank lines between them.
std::vector<std::string> linesOf(const fs::path& file) {
    const Bytes bytes = readFile(file);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(SaveSet, WritesOncePerRunInItsOrderAndTheNextStartReadsItBack) {
    TempHome home;
    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);

    // Fields not set here, such as tree and editor, keep their defaults and are written all the
    // same, which is why the expected lines hold Tree=True and Editor=True.
    settings::WindowSettings closing;
    closing.top = 1500;
    closing.left = -45;
    closing.width = 12000;
    closing.height = 9015;
    closing.splitter = 3000;
    closing.windowState = 2;  // closed maximised
    closing.view = 3;
    closing.banner = false;
    closing.grid = false;
    closing.language = "English";
    closing.playerBarVisible = false;  // no player known: the toolbar was hidden
    closing.playerBarStatus = 3;
    closing.maskParts = {1, 3, 0, 2};
    closing.separator = "Пробел";
    EXPECT_TRUE(settings::SaveSet(state, closing));

    const std::vector<std::string> expected = {
        "[Size]",
        "FormTop=1500",
        "FormLeft=-45",
        "FormWidth=12000",
        "FormHeight=9015",
        "Splitter=3000",
        "WindowState=2",
        "[Start]",
        "View=3",
        "Banner=False",
        "Tree=True",
        "Editor=True",
        "Grid=False",
        "Language=English",
        "WinampBarVisible=False",
        "WinampBarStatus=3",
        "[Mask]",
        "Part1=1",
        "Part2=3",
        "Part3=0",
        "Part4=2",
        "Part5=Пробел",
    };
    EXPECT_EQ(linesOf(state.settingsFile), expected);

    // The window closes again (ID_Exit, then the close event): nothing more is written.
    settings::WindowSettings later = closing;
    later.windowState = 0;
    later.language = "Russian";
    // The values differ from those stored, so an unchanged file shows that the call was refused
    // and not that it wrote the same text again.
    EXPECT_FALSE(settings::SaveSet(state, later));
    EXPECT_FALSE(settings::SaveSet(state, later));
    EXPECT_EQ(linesOf(state.settingsFile), expected);

    // Letting go of the lock stands for the end of the first run. The second start uses a new
    // State, so what it knows of the settings comes from the file.
    state.instanceLock.release();
    Global::State next;
    ASSERT_EQ(Global::Main(next, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(next.language, "English");
    const settings::StoredWindowSettings s = settings::readWindowSettings(next.settingsFile);
    EXPECT_EQ(s.windowState, 2);
    EXPECT_EQ(s.top, 1500);
    EXPECT_EQ(s.left, -45);
    EXPECT_EQ(s.width, 12000);
    EXPECT_EQ(s.height, 9015);
    EXPECT_EQ(s.splitter, 3000);
    EXPECT_EQ(s.view, 3);
    EXPECT_FALSE(s.banner);
    EXPECT_TRUE(s.tree);
    EXPECT_FALSE(s.grid);
    EXPECT_FALSE(s.playerBarVisible);
    EXPECT_EQ(s.playerBarStatus, 3);
    // The array counts from 0 and the file from 1: MaskPart[1] is Part2 and MaskPart[4] is the
    // separator in Part5.
    EXPECT_EQ(settings::read(next.settingsFile, keys::MaskPart[1]), "3");
    EXPECT_EQ(settings::read(next.settingsFile, keys::MaskPart[4]), "Пробел");
}

}  // namespace
}  // namespace tsm::test
