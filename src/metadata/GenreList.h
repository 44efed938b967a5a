#pragma once
// The list of standard genre names. Genres travel between the tag classes and the editor only
// as positions of this list: position 0 means no standard genre, position p from 1 to 148 is
// ID3v1 genre number p - 1. Genre numbers beyond the list (148 to 255, which some taggers write)
// are positions 149 to 256 in the same way, so that they are kept: they have no name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tsm {

constexpr int kGenreCount = 149;        // positions 0 to 148: the list
constexpr int kMaxGenrePosition = 256;  // genre number 255

// The 149 entries, built by splitting the one genre constant at "|". Entry 0 is a run of 69
// blanks, which looks empty in a list box.
std::span<const std::string> genreList();

// Name of position p, "" for position 0 or a position outside the list.
std::string_view genreName(int position);

// Position of a genre name, compared without regard to letter case; nullopt when no entry has it.
std::optional<int> genrePositionByName(std::string_view name);

// What shows a position: its name, "(n)" for genre number n beyond the list, "" for 0.
std::string genreLabel(int position);

// ID3v1 genre byte to position: 0 to 254 give b + 1, 255 ("no genre" to every reader) gives 0.
int genrePositionFromByte(std::uint8_t byte);

// Position to ID3v1 genre byte: p - 1 for p from 1 to 255. Position 0 (no genre), and anything
// beyond, gives 255, the byte that every reader takes for "no genre"; writing 0 there would make
// the file read as "Blues".
std::uint8_t genreByteFromPosition(int position);

}  // namespace tsm
