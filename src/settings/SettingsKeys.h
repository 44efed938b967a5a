#pragma once
// Every key of the settings file with its default, in one table, so that a key is read with the
// same default everywhere: callers name a key of this table, never a section, key and default of
// their own.
//
// Value forms: a flag is "0" or "1" (exactly 1 means set); a boolean is "True" or "False" in any
// letter case, or a number (0 false, anything else true); geometry is in twips (1/1440 inch).

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tsm::settings {

struct Key {
    std::string_view section;
    std::string_view name;
    std::string_view defaultValue;
};

namespace keys {
inline constexpr Key StartFolder{"Start", "Folder", "c:\\"};
inline constexpr Key OnlyMP3{"Start", "OnlyMP3", "0"};
inline constexpr Key WinampPath{"Start", "Winamp Path", ""};
inline constexpr Key Language{"Start", "Language", "Russian"};
inline constexpr Key View{"Start", "View", "0"};
inline constexpr Key Banner{"Start", "Banner", "True"};
inline constexpr Key Tree{"Start", "Tree", "True"};
inline constexpr Key Editor{"Start", "Editor", "True"};
inline constexpr Key Grid{"Start", "Grid", "True"};
inline constexpr Key WinampBarVisible{"Start", "WinampBarVisible", "True"};
inline constexpr Key WinampBarStatus{"Start", "WinampBarStatus", "16"};
inline constexpr Key FormTop{"Size", "FormTop", "1000"};
inline constexpr Key FormLeft{"Size", "FormLeft", "1000"};
inline constexpr Key FormWidth{"Size", "FormWidth", "8000"};
inline constexpr Key FormHeight{"Size", "FormHeight", "5000"};
inline constexpr Key Splitter{"Size", "Splitter", "2500"};
inline constexpr Key WindowState{"Size", "WindowState", "0"};
// The four field slots of the name mask (positions in their lists) and its separator.
inline constexpr std::array<Key, 5> MaskPart = {{{"Mask", "Part1", "0"},
                                                 {"Mask", "Part2", "0"},
                                                 {"Mask", "Part3", "0"},
                                                 {"Mask", "Part4", "0"},
                                                 {"Mask", "Part5", " - "}}};
inline constexpr Key FromID3v2{"AddField", "FromID3v2", "0"};
inline constexpr Key Composer{"AddField", "Composer", "0"};
inline constexpr Key Original{"AddField", "Original", "0"};
inline constexpr Key Copyright{"AddField", "Copyright", "0"};
inline constexpr Key Encoded{"AddField", "Encoded", "0"};
inline constexpr Key FromMPEG{"AddField", "FromMPEG", "0"};
inline constexpr Key Bitrate{"AddField", "Bitrate", "0"};
inline constexpr Key Duration{"AddField", "Duration", "0"};
inline constexpr Key Freq{"AddField", "Freq", "0"};
inline constexpr Key Mode{"AddField", "Mode", "0"};
inline constexpr Key AlbumArtist{"AddField", "AlbumArtist", "0"};
inline constexpr Key Disc{"AddField", "Disc", "0"};
// Which tags the values that tags from file names take from the names go into.
inline constexpr Key FromNameV2{"FromName", "ID3v2", "1"};
inline constexpr Key FromNameV1{"FromName", "ID3v1", "1"};
inline constexpr Key RenameAll{"Rename", "RenameAll", "True"};
inline constexpr Key SubDir{"Rename", "SubDir", "0"};
// How composed names are tidied (rename/NameStyle.h): the letter case ("tags", "title", "lower",
// "upper", "sentence") and the table of replaced characters, by default every character that
// Windows does not allow in names becoming "-".
inline constexpr Key NameCase{"Rename", "NameCase", "tags"};
inline constexpr Key Replace{"Rename", "Replace", "/-/\\-/:-/*-/?-/<-/>-/|-/\"-"};
// The code page of single-byte tag text ("automatic", or a fixed one such as "windows-1251"), and
// whether ID3v2 text is written in it under encoding byte 0 as earlier versions did.
inline constexpr Key TagCodePage{"Tags", "CodePage", "automatic"};
inline constexpr Key LegacyTagText{"Tags", "LegacyText", "0"};
}  // namespace keys

// Every key above, for checks and for tools that list the settings.
std::span<const Key> allKeys();

std::string read(const std::filesystem::path& file, const Key& key);
void write(const std::filesystem::path& file, const Key& key, std::string_view value);

// Exactly 1 means set; anything else, a word included, means clear.
bool readFlag(const std::filesystem::path& file, const Key& key);
// "True"/"False" in any letter case, or a number; nullopt for a value that is neither.
std::optional<bool> readBoolean(const std::filesystem::path& file, const Key& key);
// A whole number; nullopt for a value that is not one.
std::optional<long long> readInteger(const std::filesystem::path& file, const Key& key);

std::optional<bool> parseBoolean(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

}  // namespace tsm::settings
