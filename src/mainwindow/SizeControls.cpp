/*
 * Turns the window's sizes, the wanted splitter position and the pane switches into rectangles in
 * twips, touching no widget. SizeControls() clamps the splitter first and then takes one of two
 * branches: with the editor shown the banner lies at the bottom, without it at the top.
 * resizeLayout() puts a check of the window state before it. SplitterDrag keeps one drag's state
 * from press() through move() to release(), whose result is the next position to lay out with. The
 * conversions at the end lead from twips to pixels and back.
 */
#include "mainwindow/SizeControls.h"

#include <algorithm>
#include <cmath>

namespace tsm::mainwindow {

namespace {

QRect rect(int left, int top, int width, int height) {
    return {left, top, std::max(0, width), std::max(0, height)};
}

// The web view centred in a banner of the given width, near its bottom.
QRect webView(int bannerWidth) {
    // Coordinates are relative to the banner. A banner 12000 wide gives left 6000 - 3665 = 2335
    // and top 1200 - 1020 - 50 = 130; one narrower than 7330 gives a negative left.
    return rect(bannerWidth / 2 - BannerWebSize.width() / 2,
                BannerHeight - BannerWebSize.height() - 50, BannerWebSize.width(),
                BannerWebSize.height());
}

}  // namespace

std::optional<Layout> SizeControls(const LayoutInput& input, int x) {
    if (input.state == WindowState::Minimised) return std::nullopt;

    Layout out;
    int windowWidth = input.window.width();
    int clientWidth = input.client.width();
    int clientHeight = input.client.height();
    const int statusBar = input.statusBar;

    if (x < MinimumSplitter) x = MinimumSplitter;
    // The upper limit comes last and so wins in a window narrower than 3000: at 2500 wide, an x of
    // 0 becomes 1500 and then 1000.
    if (x > windowWidth - MinimumSplitter) x = windowWidth - MinimumSplitter;

    if (input.editorShown) {
        out.maximise = true;
        const int editorLeft = clientWidth - EditorWidth;
        const int editorHeight = clientHeight - statusBar;
        out.editor = rect(editorLeft, 0, EditorWidth, editorHeight);

        const EditorMetrics& m = input.editorMetrics;
        EditorPages pages;
        pages.pageHeight = editorHeight - 1450;
        pages.pictureHeight = editorHeight - 1860;
        pages.chkForAllTop = pages.pageHeight + 500;
        pages.cmdSaveTop = pages.pageHeight + 850;
        pages.cmd21 = {m.frID1Left + 100, pages.pageHeight - m.cmd21Height - 100};
        pages.cmd12 = {m.frID2Left + 100, pages.pageHeight - m.cmd12Height - 100};
        pages.txtTextHeight = pages.pageHeight - 400;
        out.pages = pages;

        // With a client width of 12000 the editor starts at 7425. An x above 5925 becomes 5865,
        // the list starts at 5925, and its computed width of 1470 is raised to 1500, which ends it
        // exactly at the editor's edge.
        if (x > editorLeft - MinimumSplitter) x = editorLeft - 1560;

        int bottom = 0;
        if (input.bannerShown) {
            out.banner =
                rect(50, clientHeight - BannerHeight - statusBar, editorLeft - 50, BannerHeight);
            out.web = webView(out.banner->width());
            out.bannerTimer = BannerTimer::On;
            bottom = BannerHeight + 50;
        } else {
            out.bannerTimer = BannerTimer::Off;
        }

        const int height = clientHeight - statusBar - bottom;
        if (input.treeShown) {
            out.tree = rect(0, 0, x, height);
            out.list = rect(x + 60, 0, std::max(editorLeft - (x + 90), MinimumSplitter), height);
        } else {
            out.list = rect(0, 0, editorLeft, height);
        }
    } else {
        int top = 0;
        if (input.bannerShown) {
            // The window grows by what it lacks; its client area grows by as much.
            const QSize grown = input.window.expandedTo(MinimumBannerWindow);
            // A window of 7000 by 6000 grows to 7300 by 6000, so the client gains 300 in width and
            // nothing in height. windowWidth follows because the list's width below is taken from
            // it.
            if (grown != input.window) {
                out.growWindowTo = grown;
                clientWidth += grown.width() - windowWidth;
                clientHeight += grown.height() - input.window.height();
                windowWidth = grown.width();
            }
            out.banner = rect(50, 0, clientWidth - 100, BannerHeight);
            out.web = webView(out.banner->width());
            top = BannerHeight + 100;
        }
        const int height = clientHeight - statusBar - top;
        if (input.treeShown) {
            out.tree = rect(0, top, x, height);
            out.list = rect(x + 60, top, windowWidth - (x + 190), height);
        } else {
            out.list = rect(0, top, clientWidth, height);
        }
    }

    out.splitter = x;
    if (input.treeShown)
        out.splitterBar = QRect(x, out.list.top(), SplitterBarWidth, out.list.height());
    return out;
}

std::optional<Layout> resizeLayout(const LayoutInput& input, int splitterLeft) {
    if (input.state != WindowState::Normal && input.state != WindowState::Maximised)
        return std::nullopt;
    return SizeControls(input, splitterLeft);
}

QRect SplitterDrag::press(const QRect& splitterBar) {
    m_moving = true;
    // A release without any move then yields the bar's present position.
    m_left = splitterBar.left();
    return rect(splitterBar.left(), splitterBar.top(), 1, splitterBar.height() - 20);
}

std::optional<int> SplitterDrag::move(int splitterBarLeft, int mouseX, int windowWidth) {
    if (!m_moving) return std::nullopt;
    const int wanted = splitterBarLeft + mouseX;
    if (wanted < 500)
        m_left = 500;
    else if (wanted > windowWidth - 500)
        m_left = windowWidth - 500;
    else
        m_left = wanted;
    return m_left;
}

std::optional<int> SplitterDrag::release() {
    if (!m_moving) return std::nullopt;
    m_moving = false;
    return m_left;
}

int twipsToPixels(int twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

int pixelsToTwips(int pixels, double dpi) {
    return dpi > 0 ? static_cast<int>(std::lround(pixels * 1440.0 / dpi)) : 0;
}

QRect twipsToPixels(const QRect& twips, double dpi) {
    const int left = twipsToPixels(twips.left(), dpi);
    const int top = twipsToPixels(twips.top(), dpi);
    // Taken from left plus width because QRect::right() is one less. At 96 dpi a span from 20 to
    // 40 gives the edges 1 and 3, so 2 pixels, and a neighbour that starts at 40 starts at pixel
    // 3.
    const int right = twipsToPixels(twips.left() + twips.width(), dpi);
    const int bottom = twipsToPixels(twips.top() + twips.height(), dpi);
    return {left, top, right - left, bottom - top};
}

QSize pixelsToTwips(const QSize& pixels, double dpi) {
    return {pixelsToTwips(pixels.width(), dpi), pixelsToTwips(pixels.height(), dpi)};
}

}  // namespace tsm::mainwindow
