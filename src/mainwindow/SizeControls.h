#pragma once
// The main window's layout rules, without widgets: where the folder tree `tr`, the file list
// `lv`, the tag editor `TagsPanels12`, the banner `frBanner` and the splitter bar `imgSplitter`
// go, from the window's sizes, the splitter position and which panes are shown.
//
// Every length is in twips (1/1440 inch), the window's geometry unit; the window converts once,
// at the screen's resolution (twipsToPixels, pixelsToTwips). Rectangles are left, top, width,
// height in the client area, the part of the window that the menu bar, the docked toolbars and
// the borders leave free; the status bar lies at its bottom. A width or height that a rule makes
// negative comes out as 0.
//
// The splitter position x is the left edge of the splitter bar, which is the tree's width. The
// list starts 60 to the right of it; the bar is 135 wide.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tsm::mainwindow {

enum class WindowState { Normal, Minimised, Maximised };

inline constexpr int EditorWidth = 4575;
inline constexpr int SplitterBarWidth = 135;
inline constexpr int MinimumSplitter = 1500;  // and at least this much to the right of it
inline constexpr int BannerHeight = 1200;
inline constexpr QSize BannerWebSize{7330, 1020};
// With the editor hidden and the banner shown the window is at least this large (outer size).
inline constexpr QSize MinimumBannerWindow{7300, 5000};

// Designed places inside the editor's pages that the page rules start from.
struct EditorMetrics {
    int frID1Left = 0;  // left of the ID3v1 page in the tab set
    int frID2Left = 0;  // left of the ID3v2 page
    int cmd21Height = 375;
    int cmd12Height = 375;
};

struct LayoutInput {
    WindowState state = WindowState::Normal;
    QSize window;       // outer size, borders included (W is its width)
    QSize client;       // client area: SW by SH
    int statusBar = 0;  // S, the status bar's height
    bool treeShown = true;
    bool editorShown = true;
    bool bannerShown = true;
    EditorMetrics editorMetrics;
};

// The sizes inside the editor's pages.
struct EditorPages {
    int pageHeight = 0;     // frID1, frID2, frMPEG and frText: editor height - 1450
    int pictureHeight = 0;  // frPicture: editor height - 1860
    int chkForAllTop = 0;   // page height + 500
    int cmdSaveTop = 0;     // page height + 850
    QPoint cmd21;           // top left of the copy buttons, at the bottom left of their page
    QPoint cmd12;
    int txtTextHeight = 0;  // frText height - 400
};

enum class BannerTimer { Keep, On, Off };

struct Layout {
    int splitter = 0;  // the clamped x; it becomes the splitter position
    // The editor is shown: the window is to be maximised. Doing so resizes it, and that resize
    // lays the window out again for the new size.
    bool maximise = false;
    // The editor is hidden and the banner shown: the window's outer size when it has to grow to
    // MinimumBannerWindow; the rectangles below are already for the grown window.
    std::optional<QSize> growWindowTo;
    std::optional<QRect> editor;       // nullopt: the editor is hidden
    std::optional<EditorPages> pages;  // with the editor
    std::optional<QRect> tree;         // nullopt: the tree is hidden
    QRect list;
    std::optional<QRect> banner;       // nullopt: the banner is hidden
    QRect web;                         // the banner's web view, inside the banner
    std::optional<QRect> splitterBar;  // beside the tree; nullopt with the tree hidden
    BannerTimer bannerTimer = BannerTimer::Keep;
};

// Lays out every pane for splitter position x; nullopt when the window is minimised, which
// changes nothing.
std::optional<Layout> SizeControls(const LayoutInput& input, int x);

// The resize handler: lays out with the splitter bar's present left edge when the window is
// normal or maximised; nullopt when it is minimised.
std::optional<Layout> resizeLayout(const LayoutInput& input, int splitterLeft);

// The splitter drag. While the user drags the bar a thin moving bar follows the mouse, between
// 500 and W - 500; on release the window is laid out for the moving bar's left edge, which
// SizeControls then clamps to its own limits.
class SplitterDrag {
public:
    // Mouse down on the splitter bar: the moving bar, 1 wide and 20 shorter than the bar.
    QRect press(const QRect& splitterBar);
    // Mouse move, mouseX relative to the splitter bar: the moving bar's new left edge; nullopt
    // when no drag is going on.
    std::optional<int> move(int splitterBarLeft, int mouseX, int windowWidth);
    // Mouse up: the position to lay out with; nullopt when no drag was going on.
    std::optional<int> release();

    bool moving() const { return m_moving; }

private:
    bool m_moving = false;
    int m_left = 0;
};

// Conversions at a resolution in dots per inch, to the nearest whole unit. A rectangle converts
// by its edges, so that panes that touch in twips touch in pixels.
int twipsToPixels(int twips, double dpi);
int pixelsToTwips(int pixels, double dpi);
QRect twipsToPixels(const QRect& twips, double dpi);
QSize pixelsToTwips(const QSize& pixels, double dpi);

}  // namespace tsm::mainwindow
