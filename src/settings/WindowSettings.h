#pragma once
// The main window's own settings: what its load handler reads at start and what SaveSet writes
// once at close. Geometry is in whole twips (1/1440 inch; Geometry.h converts), as the window
// reports it: for a maximised or minimised window, its normal (restored) geometry.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "Global.h"

namespace tsm::settings {

// The window's state at close; the window fills it.
struct WindowSettings {
    int top = 1000;
    int left = 1000;
    int width = 8000;
    int height = 5000;
    int splitter = 2500;  // the tree/list splitter's left edge
    int windowState = 0;  // 0 normal, 1 minimised, 2 maximised
    int view = 0;         // 0 large icons, 1 small icons, 2 list, 3 details
    bool banner = true;
    bool tree = true;
    bool editor = true;
    bool grid = true;
    std::string language = "Russian";  // the interface language of the moment
    // The player toolbar as it is: hidden (so false) whenever no player path is known.
    bool playerBarVisible = true;
    int playerBarStatus = 16;        // its docking state, stored and restored unchanged
    std::array<int, 4> maskParts{};  // the selected positions of mask boxes 1-4
    std::string separator = " - ";  // the separator box's text, "Space" or "Пробел" for a blank
};

// The stored settings as the load handler applies them. A value that does not convert (a word
// where a number belongs, a number out of range, a negative size) is nullopt: the window skips
// that step and keeps what it had. A panel switch that is not a boolean shows its panel.
struct StoredWindowSettings {
    std::optional<int> top;
    std::optional<int> left;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> splitter;
    // Whether the file itself holds a usable width, height and splitter position, and the three
    // above are not the defaults of a file without them; the window then fits those to what it
    // shows.
    bool widthStored = false;
    bool heightStored = false;
    bool splitterStored = false;
    std::optional<int> windowState;  // 0-2
    std::optional<int> view;         // 0-3
    bool banner = true;
    bool tree = true;
    bool editor = true;
    bool grid = true;
    // Apply both only when a player path is known; without one the toolbar stays hidden.
    bool playerBarVisible = true;
    std::optional<int> playerBarStatus;
};

StoredWindowSettings readWindowSettings(const std::filesystem::path& settingsFile);

// Writes the window's settings to state.settingsFile when the save guard is 1, in this order:
// [Size] FormTop, FormLeft, FormWidth, FormHeight, Splitter, WindowState; [Start] View, Banner,
// Tree, Editor, Grid, Language, WinampBarVisible, WinampBarStatus; [Mask] Part1-Part5. Every call
// raises the guard, so a run saves once however often the window closes. True when it wrote.
bool SaveSet(Global::State& state, const WindowSettings& window);

}  // namespace tsm::settings
