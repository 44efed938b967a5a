#pragma once
// Tiny MP3 files built in code: an ID3v2 tag of given frames, silent MPEG frames (optionally
// with a Xing or VBRI header in the first), raw bytes, and an ID3v1 record.
//
//   Bytes file = Mp3Builder()
//                    .id3v2(3, {frame3("TIT2", text0("Song"))})
//                    .mpegFrames(MpegSpec{}, 20)
//                    .id3v1(V1{.title = "Song"})
//                    .build();

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace tsm::test {

struct MpegSpec {
    int version = 3;       // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    int layer = 1;         // 1 Layer III, 2 Layer II, 3 Layer I
    int bitrateIndex = 9;  // 128 kbit/s for MPEG-1 Layer III
    int frequencyIndex = 0;
    int mode = 0;             // 0 stereo, 1 joint, 2 dual, 3 single channel
    bool protection = false;  // true: a CRC follows (protection bit 0)
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    bool padding = false;        // one byte more (a slot of 4 in Layer I)
    std::size_t freeLength = 0;  // the frame's bytes in free format (bitrate index 0)
};

std::uint32_t mpegHeaderValue(const MpegSpec& spec);
Bytes mpegHeaderBytes(const MpegSpec& spec);
// Length of one frame of these fields in bytes.
std::size_t mpegFrameLength(const MpegSpec& spec);

struct V1 {
    std::string title, artist, album, year, comment;  // code-page bytes, blank-padded
    int track = 0;                                    // -1: ID3v1.0 (comment takes 30 bytes)
    int genre = 255;
};
Bytes id3v1Record(const V1& v);

// Frames. Payloads are given whole (encoding byte included).
Bytes frame2(std::string_view id, ByteView payload);
Bytes frame3(std::string_view id, ByteView payload, std::uint16_t flags = 0);
Bytes frame4(std::string_view id, ByteView payload, std::uint16_t flags = 0);  // 7-bit size
// Version-3 frame with the 7-bit size that earlier versions of the program wrote.
Bytes frame3SevenBit(std::string_view id, ByteView payload);

Bytes text0(std::string_view codePageBytes);  // encoding 0, bytes as given
Bytes textUtf16(std::string_view utf8);       // encoding 1 with BOM
Bytes textUtf8(std::string_view utf8);        // encoding 3
Bytes tagHeader(int major, std::uint32_t size, std::uint8_t flags = 0);

class Mp3Builder {
public:
    // A tag of the given frames followed by `padding` zero bytes, all counted in its size.
    Mp3Builder& id3v2(int major, const std::vector<Bytes>& frames, std::size_t padding = 0,
                      std::uint8_t flags = 0);
    Mp3Builder& raw(ByteView bytes);
    Mp3Builder& zeros(std::size_t count);
    // Silent frames; the first holds a Xing header with these counts when given.
    Mp3Builder& mpegFrames(
        const MpegSpec& spec, int count,
        std::optional<std::pair<std::uint32_t, std::uint32_t>> xingFramesBytes = std::nullopt,
        std::uint32_t xingFlags = 3);
    Mp3Builder& vbriFrame(const MpegSpec& spec, std::uint32_t bytes, std::uint32_t frames);
    Mp3Builder& id3v1(const V1& v);

    const Bytes& bytes() const { return m_bytes; }
    Bytes build() const { return m_bytes; }
    void writeTo(const std::filesystem::path& path) const;

private:
    Bytes m_bytes;
};

}  // namespace tsm::test
