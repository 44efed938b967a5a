#pragma once
// What a tag's frames say about the values clsID3v2 knows, which frame each value comes from, and
// which frames they use up. A save writes a value that was not changed back as that frame; the
// frames used up are not carried into a new tag as they stand, the others are.
//
// Which frame of several gives a value: of the text frames the last one; of the comments the
// first whose description is empty, else the first with the program's own; of the lyrics and
// addresses the first with an empty description, else the first; of the pictures the front cover,
// else the first.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Id3v2Format.h"

namespace tsm {

// The description of the comment the program writes.
inline constexpr std::string_view kCommentDescription = "Made by Tunesmith";

// A value and the index of the frame of the tag it comes from.
template <typename T>
struct FromFrame {
    T value;
    std::size_t frame = 0;
    // Shown otherwise than the frame's bytes read to a reader that takes them as the ID3v2
    // standard says (encoding byte 0 for ISO-8859-1): text of another code page, or mojibake
    // repaired. A save that fixes the text encoding writes such a value anew.
    bool misread = false;
    // Mojibake repaired: Unicode text that was Windows-1251 bytes taken for Latin-1 ("Ïåñíÿ"),
    // shown as the Cyrillic it was ("Песня") under the automatic code page.
    bool repaired = false;
};

// The text frames that give a value each.
inline constexpr std::size_t kTextFrames = 11;

struct TagValues {
    // TPE1, TALB, TIT2, TYER, TRCK, TCOM, TOPE, TCOP, TENC, TPE2 (album artist) and TPOS (disc
    // number), in clsID3v2's order of its fields; 2.2 tags' TP2 and TPA are read as TPE2 and TPOS.
    std::array<std::optional<FromFrame<std::string>>, kTextFrames> text;
    std::optional<FromFrame<std::string>> recordingTime;  // TDRC
    std::optional<FromFrame<std::vector<id3v2::Genre>>> genres;
    std::optional<FromFrame<id3v2::DescribedText>> comment, lyrics, url;
    std::optional<FromFrame<id3v2::PictureParts>> picture;  // its bytes in the tag's frame
    std::vector<bool> used;                                 // for each frame of the tag
};

// Under the automatic code page, Unicode texts that are mojibake are shown repaired.
TagValues interpretTag(const id3v2::Tag& tag);

// What the editor shows of a tag's genres: the first as the standard genre (a genre number, or
// a name of the genre list), a name as the user genre, and the genres it does not show, which a
// save keeps.
struct ShownGenre {
    int position = 0;  // genre-list position, or genre number + 1 beyond the list; 0 for none
    std::string user;
    std::vector<id3v2::Genre> others;
};
ShownGenre showGenre(const std::vector<id3v2::Genre>& genres);

}  // namespace tsm
