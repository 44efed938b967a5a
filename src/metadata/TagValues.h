#pragma once
// What a tag's frames say about the values clsID3v2 knows (clsID3v2.h lists them and which frame
// of several it takes), and which frames they use up: those are not carried into a new tag.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Id3v2Format.h"

namespace tsm {

// The description of the comment the program writes.
inline constexpr std::string_view kCommentDescription = "Made by Tunesmith";

struct TagValues {
    // TPE1, TALB, TIT2, TYER, TRCK, TCOM, TOPE, TCOP, TENC, in clsID3v2's order of its fields.
    std::array<std::optional<std::string>, 9> text;
    std::optional<std::string> recordingTime;  // TDRC
    std::optional<std::string> genre;
    std::optional<id3v2::DescribedText> comment, lyrics, url;
    std::optional<id3v2::PictureParts> picture;  // its bytes in the tag's frame
    std::vector<bool> used;                      // for each frame of the tag
};

// `values`: false when only which frames are used up matters, not the texts they give.
TagValues interpretTag(const id3v2::Tag& tag, bool values = true);

}  // namespace tsm
