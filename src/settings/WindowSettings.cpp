/*
 * Loads the main window's layout from the settings file and stores it again. Reading checks each
 * value by itself, so one bad entry leaves its own field empty, or true for the booleans, without
 * spoiling the rest. Saving depends on a counter in the shared state that decides which call
 * really writes.
 */
#include "WindowSettings.h"

#include <climits>
#include <cmath>

#include "INIFuncs.h"
#include "SettingsKeys.h"
#include "base/Numeric.h"

namespace tsm::settings {

namespace {

// Rounds to whole twips, so 7999.6 becomes 8000. The range is checked while the value is still a
// double, since converting one that does not fit an int is undefined. With `size` set, negative
// values are refused as well.
std::optional<int> readTwips(const std::filesystem::path& file, const Key& key, bool size) {
    const auto value = parseNumeric(read(file, key));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double twips = std::round(*value);
    if (twips > INT_MAX || twips < (size ? 0.0 : static_cast<double>(INT_MIN))) return std::nullopt;
    return static_cast<int>(twips);
}

// The key is in the file with a value that is not blank.
bool inFile(const std::filesystem::path& file, const Key& key) {
    // Asks with an empty default instead of the table's, so that a missing key can be told from a
    // stored one.
    return !INIFuncs::ReadIni(file, key.section, key.name, "").empty();
}

// The bounds must themselves fit an int, which makes the cast below lossless.
std::optional<int> readInRange(const std::filesystem::path& file, const Key& key, long long lo,
                               long long hi) {
    const auto value = readInteger(file, key);
    if (!value || *value < lo || *value > hi) return std::nullopt;
    return static_cast<int>(*value);
}

const char* boolean(bool value) {
    return value ? "True" : "False";
}

}  // namespace

StoredWindowSettings readWindowSettings(const std::filesystem::path& file) {
    StoredWindowSettings s;
    s.top = readTwips(file, keys::FormTop, false);
    s.left = readTwips(file, keys::FormLeft, false);
    s.width = readTwips(file, keys::FormWidth, true);
    s.height = readTwips(file, keys::FormHeight, true);
    s.splitter = readTwips(file, keys::Splitter, false);
    // A missing FormWidth still gives width 8000 from the table, so the width alone does not show
    // whether the user's file holds one.
    s.widthStored = s.width && inFile(file, keys::FormWidth);
    s.heightStored = s.height && inFile(file, keys::FormHeight);
    s.splitterStored = s.splitter && inFile(file, keys::Splitter);
    s.windowState = readInRange(file, keys::WindowState, 0, 2);
    s.view = readInRange(file, keys::View, 0, 3);
    // value_or covers only text that is no boolean; a missing key already reads as "True" from the
    // table.
    s.banner = readBoolean(file, keys::Banner).value_or(true);
    s.tree = readBoolean(file, keys::Tree).value_or(true);
    s.editor = readBoolean(file, keys::Editor).value_or(true);
    s.grid = readBoolean(file, keys::Grid).value_or(true);
    s.playerBarVisible = readBoolean(file, keys::WinampBarVisible).value_or(true);
    s.playerBarStatus = readInRange(file, keys::WinampBarStatus, INT_MIN, INT_MAX);
    return s;
}

// Writes only when saveGuard is exactly 1 on entry, and counts up on every call. Starting from 0,
// the first call returns false, the second saves, and later ones return false unless the counter
// is set back. True means the writes were issued, as write() reports no failure.
bool SaveSet(Global::State& state, const WindowSettings& w) {
    const bool save = state.saveGuard == 1;
    ++state.saveGuard;
    if (!save) return false;
    const std::filesystem::path& file = state.settingsFile;
    write(file, keys::FormTop, std::to_string(w.top));
    write(file, keys::FormLeft, std::to_string(w.left));
    write(file, keys::FormWidth, std::to_string(w.width));
    write(file, keys::FormHeight, std::to_string(w.height));
    write(file, keys::Splitter, std::to_string(w.splitter));
    write(file, keys::WindowState, std::to_string(w.windowState));
    write(file, keys::View, std::to_string(w.view));
    write(file, keys::Banner, boolean(w.banner));
    write(file, keys::Tree, boolean(w.tree));
    write(file, keys::Editor, boolean(w.editor));
    write(file, keys::Grid, boolean(w.grid));
    write(file, keys::Language, w.language);
    write(file, keys::WinampBarVisible, boolean(w.playerBarVisible));
    write(file, keys::WinampBarStatus, std::to_string(w.playerBarStatus));
    // Index 4 belongs to the separator, so maskParts must hold no more than four entries.
    for (std::size_t i = 0; i < w.maskParts.size(); ++i)
        write(file, keys::MaskPart[i], std::to_string(w.maskParts[i]));
    write(file, keys::MaskPart[4], w.separator);
    return true;
}

}  // namespace tsm::settings
