// The window's layout rules in twips: the splitter's limits, the editor on the right with the
// banner below tree and list, the banner on top without the editor, the splitter drag, the
// resize handler and the conversions to pixels.

#include <gtest/gtest.h>

#include <ostream>

#include "mainwindow/SizeControls.h"

// googletest finds PrintTo by the argument's namespace. QRect, QSize and QPoint are global types,
// so these overloads must stay outside tsm::mainwindow, or a failed comparison would no longer
// print through them.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.left() << ", " << r.top() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace tsm::mainwindow {
namespace {

// A normal window of the given outer and client sizes, status bar 300 high.
LayoutInput window(QSize outer, QSize client, bool tree, bool editor, bool banner) {
    // Fields not set here, such as state and editorMetrics, keep their defaults; tests that need
    // other values change the returned copy.
    LayoutInput in;
    in.window = outer;
    in.client = client;
    in.statusBar = 300;
    in.treeShown = tree;
    in.editorShown = editor;
    in.bannerShown = banner;
    return in;
}

// The splitter is held between 1500 and W - 1500, where W is the outer width of 10000 and not the
// client's 9880. So x = 200 becomes 1500 and x = 9900 becomes 8500. The list gets W - (splitter +
// 190): 10000 - 1690 = 8310 at the left limit and 10000 - 8690 = 1310 at the right one, so without
// the editor it may be narrower than 1500.
TEST(SizeControls, TheSplitterStaysAtLeast1500FromEitherEdge) {
    // W = 10000, client 9880 by 6000: tree and list are 5700 high.
    const LayoutInput in = window({10000, 7000}, {9880, 6000}, true, false, false);
    const struct {
        int x, splitter, listWidth;
    } rows[] = {{200, 1500, 8310}, {1500, 1500, 8310}, {2500, 2500, 7310}, {9900, 8500, 1310}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        const auto layout = SizeControls(in, row.x);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->splitter, row.splitter);
        EXPECT_EQ(layout->tree, QRect(0, 0, row.splitter, 5700));
        EXPECT_EQ(layout->list, QRect(row.splitter + 60, 0, row.listWidth, 5700));
        // The bar is 135 wide but the list starts 60 right of the splitter, so the bar's rectangle
        // reaches 75 into the list's.
        EXPECT_EQ(layout->splitterBar, QRect(row.splitter, 0, 135, 5700));
        EXPECT_FALSE(layout->editor);
        EXPECT_FALSE(layout->banner);
        EXPECT_FALSE(layout->maximise);
        EXPECT_FALSE(layout->growWindowTo);
        EXPECT_EQ(layout->bannerTimer, BannerTimer::Keep);
    }
}

// The editor is 4575 wide, so its left edge is 12000 - 4575 = 7425, taken from the client width.
// The list gets 7425 - (splitter + 90), 2335 for a splitter at 5000, and is then raised to 1500 if
// that is less. A splitter pulled back to 5865 leaves room for exactly that: 5865 + 60 + 1500 =
// 7425.
TEST(SizeControls, TheEditorTakesTheRightAndKeepsTheListAtLeast1500Wide) {
    // SW = 12000: the editor spans 7425 to 12000 over the full height above the status bar.
    const LayoutInput in = window({12120, 9000}, {12000, 8000}, true, true, false);
    const struct {
        int x, splitter, listWidth;
    } rows[] = {{5000, 5000, 2335},
                {5925, 5925, 1500},   // exactly 1500 left of the editor: kept, the list raised
                {5926, 5865, 1500},   // more: 1560 left of the editor
                {7000, 5865, 1500}};  // 7425 - (5865 + 90) = 1470, raised to 1500
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        const auto layout = SizeControls(in, row.x);
        ASSERT_TRUE(layout);
        EXPECT_TRUE(layout->maximise);
        EXPECT_EQ(layout->editor, QRect(7425, 0, 4575, 7700));
        EXPECT_EQ(layout->splitter, row.splitter);
        EXPECT_EQ(layout->tree, QRect(0, 0, row.splitter, 7700));
        EXPECT_EQ(layout->list, QRect(row.splitter + 60, 0, row.listWidth, 7700));
        EXPECT_EQ(layout->bannerTimer, BannerTimer::Off);
    }

    // The page sizes depend on the height above the status bar, 8000 - 300 = 7700, so one splitter
    // position is enough to check them.
    const auto pages = SizeControls(in, 5000)->pages;
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->pageHeight, 6250);
    EXPECT_EQ(pages->pictureHeight, 5840);
    EXPECT_EQ(pages->chkForAllTop, 6750);
    EXPECT_EQ(pages->cmdSaveTop, 7100);
    EXPECT_EQ(pages->cmd21, QPoint(100, 5775));
    EXPECT_EQ(pages->txtTextHeight, 5850);
    LayoutInput placed = in;
    placed.editorMetrics = {
        .frID1Left = 60, .frID2Left = 200, .cmd21Height = 375, .cmd12Height = 300};
    // The buttons sit 100 right of their frame's left edge: 60 + 100 = 160 and 200 + 100 = 300.
    // Their bottoms line up at 6150, which is 100 above the page's 6250: 5775 + 375 and 5850 +
    // 300. A taller button therefore starts higher.
    EXPECT_EQ(SizeControls(placed, 5000)->pages->cmd21, QPoint(160, 5775));
    EXPECT_EQ(SizeControls(placed, 5000)->pages->cmd12, QPoint(300, 5850));

    LayoutInput noTree = in;
    noTree.treeShown = false;
    const auto alone = SizeControls(noTree, 5000);
    // Without a tree the requested 5000 plays no part: the list runs from 0 to the editor's edge,
    // with no 90 taken off for a splitter gap.
    EXPECT_EQ(alone->list, QRect(0, 0, 7425, 7700));
    EXPECT_FALSE(alone->tree);
    EXPECT_FALSE(alone->splitterBar);
}

TEST(SizeControls, WithTheEditorTheBannerRunsAlongTheBottomUnderTreeAndList) {
    const auto layout = SizeControls(window({12120, 9000}, {12000, 8000}, true, true, true), 5000);
    ASSERT_TRUE(layout);
    // The top is 8000 - 300 - 1200 = 6500. The banner starts at 50 and ends at 7425, where the
    // editor begins, so the editor keeps its full 7700.
    EXPECT_EQ(layout->banner, QRect(50, 6500, 7375, 1200));  // just above the status bar
    // Measured from the banner's own corner, not the window's. The division drops the half: 3687 -
    // 3665 = 22.
    EXPECT_EQ(layout->web, QRect(22, 130, 7330, 1020));      // 7375 / 2 - 7330 / 2
    EXPECT_EQ(layout->bannerTimer, BannerTimer::On);
    // Tree, list and bar stop 50 above the banner: 6500 - 50 = 6450.
    EXPECT_EQ(layout->tree, QRect(0, 0, 5000, 6450));
    EXPECT_EQ(layout->list, QRect(5060, 0, 2335, 6450));
    EXPECT_EQ(layout->splitterBar, QRect(5000, 0, 135, 6450));
    EXPECT_EQ(layout->editor, QRect(7425, 0, 4575, 7700));
}

// Hiding the editor asks for an outer size of at least 7300 by 5000, with width and height raised
// separately: 8000 by 4000 grows in height alone. The rest of the layout must already use the
// grown size. For 6000 by 4000 the client gains the same 1300 and 1000, from 5880 by 3100 to 7180
// by 4100.
TEST(SizeControls, HidingTheEditorMovesTheBannerToTheTopAndGrowsASmallWindow) {
    const struct {
        const char* name;
        QSize outer, client;
        std::optional<QSize> grown;
        int clientWidth, clientHeight;  // after growing
    } rows[] = {
        {"large enough", {9000, 6000}, {8880, 5100}, std::nullopt, 8880, 5100},
        {"too small", {6000, 4000}, {5880, 3100}, QSize(7300, 5000), 7180, 4100},
        {"too low", {8000, 4000}, {7880, 3100}, QSize(8000, 5000), 7880, 4100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = SizeControls(window(row.outer, row.client, true, true, true), 2500);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->banner->top(), row.client.height() - 1200 - 300);

        const auto after = SizeControls(window(row.outer, row.client, true, false, true), 2500);
        ASSERT_TRUE(after);
        const int outerWidth = row.grown ? row.grown->width() : row.outer.width();
        // The status bar takes 300 at the bottom, and the banner's 1200 plus a gap of 100 take
        // 1300 at the top. A client height of 4100 leaves 2500.
        const int paneHeight = row.clientHeight - 300 - 1300;
        EXPECT_FALSE(after->editor);
        EXPECT_FALSE(after->maximise);
        EXPECT_EQ(after->growWindowTo, row.grown);
        EXPECT_EQ(after->banner, QRect(50, 0, row.clientWidth - 100, 1200));
        // The web area is wider than a narrow banner, so its left can be negative: for a client of
        // 7180 it is 3540 - 3665 = -125.
        EXPECT_EQ(after->web.topLeft(), QPoint((row.clientWidth - 100) / 2 - 3665, 130));
        EXPECT_EQ(after->tree, QRect(0, 1300, 2500, paneHeight));
        EXPECT_EQ(after->list, QRect(2560, 1300, outerWidth - (2500 + 190), paneHeight));
        EXPECT_EQ(after->splitterBar, QRect(2500, 1300, 135, paneHeight));
        EXPECT_EQ(after->bannerTimer, BannerTimer::Keep);
    }

    // Without the tree the list takes the client's width under the banner.
    const auto alone = SizeControls(window({9000, 6000}, {8880, 5100}, false, false, true), 2500);
    // The width is the client's 8880 here, whereas a list beside a tree is measured from the outer
    // width.
    EXPECT_EQ(alone->list, QRect(0, 1300, 8880, 3500));
    EXPECT_FALSE(alone->splitterBar);
    const auto bare = SizeControls(window({9000, 6000}, {8880, 5100}, false, false, false), 2500);
    EXPECT_EQ(bare->list, QRect(0, 0, 8880, 4800));
    EXPECT_FALSE(bare->growWindowTo);
}

// Two limits apply in turn. While dragging, the bar's left plus the mouse offset is held between
// 500 and W - 500: 2500 + 9000 = 11500 shows at 9500. After release, SizeControls narrows that to
// its own range, 8500.
TEST(SizeControls, ADragShowsTheMovingBarWithin500AndLaysOutWithinTheLimits) {
    const LayoutInput in = window({10000, 7000}, {9880, 6000}, true, false, false);
    const QRect bar(2500, 0, 135, 5700);
    const struct {
        int mouseX, movingLeft, splitter;
    } rows[] = {{-2400, 500, 1500}, {1000, 3500, 3500}, {9000, 9500, 8500}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mouseX);
        SplitterDrag drag;
        EXPECT_EQ(drag.press(bar), QRect(2500, 0, 1, 5680));
        EXPECT_TRUE(drag.moving());
        EXPECT_EQ(drag.move(bar.left(), row.mouseX, 10000), row.movingLeft);
        const auto released = drag.release();
        EXPECT_EQ(released, row.movingLeft);
        EXPECT_FALSE(drag.moving());
        EXPECT_EQ(SizeControls(in, *released)->splitter, row.splitter);
    }

    SplitterDrag idle;
    // Without a press there is no position to report, so neither mouse movement nor a release can
    // shift the splitter.
    EXPECT_EQ(idle.move(bar.left(), 100, 10000), std::nullopt);
    EXPECT_EQ(idle.release(), std::nullopt);
    idle.press(bar);
    EXPECT_EQ(idle.release(), 2500);  // released where it was pressed
}

TEST(SizeControls, AMinimisedWindowChangesNothingAndRestoringLaysItOutAgain) {
    LayoutInput in = window({10000, 7000}, {9880, 6000}, true, false, false);
    in.state = WindowState::Minimised;
    // An empty result means there is nothing to apply, so callers must test it before reading any
    // rectangle.
    EXPECT_FALSE(SizeControls(in, 2500));
    EXPECT_FALSE(resizeLayout(in, 2500));
    for (WindowState state : {WindowState::Normal, WindowState::Maximised}) {
        in.state = state;
        const auto layout = resizeLayout(in, 2500);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->list, SizeControls(in, 2500)->list);
        EXPECT_EQ(layout->splitter, 2500);
    }
}

// An inch is 1440 twips, so at 96 dots per inch a pixel is 15 twips: 800 by 600 pixels make 12000
// by 9000. A resolution of 0 yields 0.
TEST(SizeControls, TwipsBecomePixelsAtTheScreensResolutionEdgeByEdge) {
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(1500, 120), 125);
    EXPECT_EQ(pixelsToTwips(QSize(800, 600), 96), QSize(12000, 9000));
    EXPECT_EQ(pixelsToTwips(10, 0), 0);
    // Panes that touch in twips touch in pixels, whatever the rounding of each width.
    const QRect tree = twipsToPixels(QRect(0, 0, 1507, 100), 96);
    const QRect next = twipsToPixels(QRect(1507, 0, 1507, 100), 96);
    // Left plus width is used because QRect::right() is one less. 1507 twips are about 100.47
    // pixels and 3014 about 200.93, so widths rounded alone to the nearest pixel would give 100 +
    // 100 and leave a gap before an edge at 201.
    EXPECT_EQ(tree.left() + tree.width(), next.left());
    EXPECT_EQ(tree.width() + next.width(), twipsToPixels(3014, 96));
}

}  // namespace
}  // namespace tsm::mainwindow
