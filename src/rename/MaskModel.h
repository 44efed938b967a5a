#pragma once
// The name mask: four field slots, filled left to right, and a separator between the fields.
// Each slot stores a position in its list of fields under [Mask] Part1 to Part4; the separator
// text is stored under Part5 with its blanks (" - " goes into quotes, see INIFuncs.h), where
// "Space" and "Пробел" stand for one blank, as earlier versions stored it.
//
// A field list holds, by position: 0 the empty field, 1 to 6 Artist, Album, Title, Comment, Year,
// Track, then the added fields that the [AddField] keys offer, in the order Composer, Original,
// Copyright, Encoded by, Bitrate, Mode, Freq, Duration, Album artist, Disc, without gaps (the
// two last came later: last, they move no position stored before them). The order is the same
// in both interface languages, so a stored position does not depend on the language.
//
// This is the model the mask bar shows: texts and numbers, no widget.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::rename {

// In the order of the field lists; the stream fields are Bitrate, Mode, Freq and Duration.
enum class Field {
    Empty,
    Artist,
    Album,
    Title,
    Comment,
    Year,
    Track,
    Composer,
    Original,
    Copyright,
    Encoded,
    Bitrate,
    Mode,
    Freq,
    Duration,
    AlbumArtist,
    Disc
};
inline constexpr Field kLastField = Field::Disc;

// Whether the field is a fact of the MPEG stream rather than a tag's.
bool isStreamField(Field field);

// The name of a field in an interface language ("Russian" or "English").
std::string_view fieldName(Field field, std::string_view language);
// The English field name as the command line spells it: "artist", ..., "freq", "duration".
std::string_view fieldKeyword(Field field);
std::optional<Field> fieldFromKeyword(std::string_view keyword);

// The fields of a slot's list, by position, as the settings file offers them.
std::vector<Field> fieldList(const std::filesystem::path& settingsFile);

// The separator list, by position: the word for a blank ("Пробел" in Russian, "Space"
// otherwise), " - ", "-", ",", ";".
std::vector<std::string> separatorList(std::string_view language);

// The separator that a stored Part5 text stands for: one blank for "Space" and "Пробел".
std::string separatorFromStored(std::string_view stored);

// What the mask bar shows: the five lists in the interface language, the selected position of
// each field slot (nullopt for a stored position that is not a whole number or lies past the end
// of the list), and the separator box's text and selected position (the list entry with the same
// text, if any). For a language other than the two, the field lists stay empty and the separator
// list has no word for a blank.
struct MaskBar {
    std::array<std::vector<std::string>, 4> fieldLists;
    std::array<std::vector<Field>, 4> fields;
    std::array<std::optional<int>, 4> selected;
    std::vector<std::string> separators;
    std::string separatorText;
    std::optional<int> separatorSelected;
    std::string fieldToolTip, separatorToolTip;
};

MaskBar FillMaskBar(const std::filesystem::path& settingsFile, std::string_view language);

// The change handler: box 1 to 4 stores the selected position, box 5 the separator text.
void storeFieldSelection(const std::filesystem::path& settingsFile, int box, int position);
void storeSeparator(const std::filesystem::path& settingsFile, std::string_view text);

// What name composition needs of the mask bar: the field list of each slot and the separator
// box's selected position (position 1, " - ", counts as " - " whatever its stored text).
struct MaskModel {
    std::array<std::vector<Field>, 4> fields;
    std::optional<int> separatorSelected;

    static MaskModel fromBar(const MaskBar& bar);
};

}  // namespace tsm::rename
