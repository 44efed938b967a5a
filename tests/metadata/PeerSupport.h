#pragma once
// Shared parts of the peer tests: lame's files encoded once per process, the program's way of
// reading and saving a file, mutagen through peers/id3peer.py (run by /usr/bin/python3, which
// sees Debian's python3-mutagen), and TagLib's view of frames.

#include <gtest/gtest.h>

#include <id3v2tag.h>
#include <tbytevector.h>
#include <tstring.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::test::peers {

using nlohmann::json;

inline constexpr const char* kOurCommentDescription = "Made by Tunesmith";
// lame's arguments for the plain CBR file that the tag tests start from.
inline constexpr const char* kPlainCbr = "-b 128 -m j --resample 44.1";

std::string asString(ByteView bytes);
std::string hexString(ByteView bytes);
// Code-page bytes as mutagen and TagLib give ID3v1 text: every byte one ISO-8859-1 character.
std::string latin1AsUtf8(std::string_view bytes);
// PNG or JPEG signature and deterministic bytes with the runs of FF that unsynchronisation has to
// escape.
Bytes pictureBytes(bool png, std::size_t size);
// The piece repeated up to `characters` UTF-8 characters.
std::string repeatToLength(std::string_view piece, std::size_t characters);

// lame's MP3 of `seconds` of 44.1 kHz stereo (two tones and a little noise, so that VBR has
// something to vary) made with these arguments, encoded once per process in a folder removed at
// exit; empty, with a failure added, when lame fails.
std::filesystem::path encodedAudio(const std::string& lameArguments, int seconds = 2);

bool haveMutagen();
// Runs id3peer.py with the arguments (already quoted); a failure is added with its output.
bool runPeer(const std::string& arguments);
// mutagen's view: {"id3v2": {"version", "unsync", "extended", "size", "padding", "unknown",
// "frames": {key: frame}}, "id3v1": {key: frame}}, each null when absent.
json mutagenView(const std::filesystem::path& file);
bool mutagenWrite(const std::filesystem::path& file, const json& recipe);
// A text frame's texts joined with "/", as 2.3 writes several values.
std::string joined(const json& texts);

struct TagValues {  // what the editor holds of the ID3v2 tag
    std::string title, artist, album, year, track, comment, composer, original, copyright, encoded,
        url, lyrics, genreUser;
    int genre = 0;  // genre-list position
    std::filesystem::path picture;
    std::string albumArtist, disc;
};

struct V1Values {  // and of the ID3v1 record
    std::string title, artist, album, year, comment, track;
    int genre = 0;
};

struct ProgramRead {
    clsID3v2 v2;
    clsID3v1 v1;
    MPEGHeader mpeg;
    bool headerFound = false;
};

// Reads a file as the program does: its ID3v2 tag (writing the picture file), its ID3v1 record,
// and the first frame header from just before the end of the tag.
ProgramRead readAsProgram(const std::filesystem::path& path);
TagValues valuesOf(const clsID3v2& v2);
V1Values v1ValuesOf(const clsID3v1& v1);
// Both stages of the save of the current tag file, ID3v2 first, from fresh objects; then no
// current tag file. A tag whose box is clear (`withV2`, `withV1` false) is removed, as the
// editor's Save removes a tag that is switched off.
::testing::AssertionResult saveAsProgram(const TagValues& v, const V1Values& w, bool withV2 = true,
                                         bool withV1 = true);
// Reads the file, then saves it with these values.
::testing::AssertionResult tagFile(const std::filesystem::path& path, const TagValues& v,
                                   const V1Values& w);

std::string utf8(const TagLib::String& s);
Bytes bytesOf(const TagLib::ByteVector& v);

// The one frame of the identifier, or nullptr (with a failure when there are several).
template <typename FrameType>
FrameType* onlyFrame(TagLib::ID3v2::Tag& tag, const char* id) {
    const TagLib::ID3v2::FrameList& list = tag.frameListMap()[id];
    EXPECT_LE(list.size(), 1u) << id;
    if (list.isEmpty()) return nullptr;
    auto* frame = dynamic_cast<FrameType*>(list.front());
    EXPECT_NE(frame, nullptr) << id << " is not of the expected frame class";
    return frame;
}

// TagLib's view of the frames that we carry rather than own: user texts, private frames, ratings,
// file identifiers, comments and pictures beside ours, and the text frames we do not map.
std::map<std::string, std::string> taglibCarriedFrames(const std::filesystem::path& path);

}  // namespace tsm::test::peers
