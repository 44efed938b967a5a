/*
 * Binds the key table to the INI reader and writer and turns stored text into typed values. The
 * typed readers pass through read(), which supplies the table's default for a missing key, and
 * then through a parser. A missing key therefore parses as its default, while an unreadable value
 * comes out as nullopt, or as false from readFlag.
 */
#include "SettingsKeys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "INIFuncs.h"
#include "base/Numeric.h"

namespace tsm::settings {

// Built on the first call and kept for the life of the program, so the returned span stays valid.
// The list is kept by hand: a key added to the header must be added here too, or tools that walk
// the table will miss it.
std::span<const Key> allKeys() {
    static const std::vector<Key> all = [] {
        std::vector<Key> out = {keys::StartFolder,
                                keys::OnlyMP3,
                                keys::WinampPath,
                                keys::Language,
                                keys::View,
                                keys::Banner,
                                keys::Tree,
                                keys::Editor,
                                keys::Grid,
                                keys::WinampBarVisible,
                                keys::WinampBarStatus,
                                keys::FormTop,
                                keys::FormLeft,
                                keys::FormWidth,
                                keys::FormHeight,
                                keys::Splitter,
                                keys::WindowState,
                                keys::FromID3v2,
                                keys::Composer,
                                keys::Original,
                                keys::Copyright,
                                keys::Encoded,
                                keys::FromMPEG,
                                keys::Bitrate,
                                keys::Duration,
                                keys::Freq,
                                keys::Mode,
                                keys::RenameAll,
                                keys::SubDir,
                                keys::TagCodePage,
                                keys::LegacyTagText,
                                keys::AlbumArtist,
                                keys::Disc,
                                keys::FromNameV2,
                                keys::FromNameV1};
        out.insert(out.end(), {keys::NameCase, keys::Replace});
        out.insert(out.end(), keys::MaskPart.begin(), keys::MaskPart.end());
        return out;
    }();
    return all;
}

std::string read(const std::filesystem::path& file, const Key& key) {
    return INIFuncs::ReadIni(file, key.section, key.name, key.defaultValue);
}

void write(const std::filesystem::path& file, const Key& key, std::string_view value) {
    INIFuncs::WriteIni(file, key.section, key.name, value);
}

// Tries the two words first, then a number, so "TRUE" and "2" give true, "0" gives false and "yes"
// gives nullopt.
std::optional<bool> parseBoolean(std::string_view text) {
    text = trimBlanks(text);
    auto is = [text](std::string_view word) {
        // Only the text is lowered, so the word passed in must be lower case. The four-iterator
        // form also compares lengths, so "tru" does not match. The cast matters because tolower is
        // undefined for negative char values, which UTF-8 bytes can be.
        return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    if (is("true")) return true;
    if (is("false")) return false;
    if (auto n = parseNumeric(text)) return *n != 0;
    return std::nullopt;
}

std::optional<long long> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    // from_chars does not accept a leading plus sign, so it is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text: "12" gives 12, while "12px" stops early and a number
    // too large for long long sets ec, both giving nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool readFlag(const std::filesystem::path& file, const Key& key) {
    // An empty optional never equals 1.0, so text that is no number reads as clear.
    return parseNumeric(read(file, key)) == 1.0;
}

std::optional<bool> readBoolean(const std::filesystem::path& file, const Key& key) {
    return parseBoolean(read(file, key));
}

std::optional<long long> readInteger(const std::filesystem::path& file, const Key& key) {
    return parseInteger(read(file, key));
}

}  // namespace tsm::settings
