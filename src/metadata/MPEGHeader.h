#pragma once
// MPEGHeader: the first MPEG audio frame header of a file and the facts of its stream.
//
// The header is four bytes read as one big-endian number h:
//   bits 31-21 sync (all set)        bits 20-19 version (0 = 2.5, 1 reserved, 2 = 2, 3 = 1)
//   bits 18-17 layer (1 = III, 2 = II, 3 = I)   bit 16 protection (0: a CRC follows)
//   bits 15-12 bitrate index         bits 11-10 sampling frequency index
//   bit 9 padding    bit 8 private   bits 7-6 channel mode   bits 5-4 mode extension
//   bit 3 copyright  bit 2 original  bits 1-0 emphasis
// A header is valid when the sync is set, and the version, layer, bitrate index (0 = free format
// and 15), frequency index and emphasis are none of their reserved values.
//
// A frame is the header and what follows it up to the next frame: 4 * (12 * bitrate / frequency
// + padding) bytes in Layer I, 144 * bitrate / frequency + padding in Layer II and in MPEG-1
// Layer III, 72 * bitrate / frequency + padding in MPEG-2 and 2.5 Layer III (bitrate in bit/s,
// rounded down before the padding byte is added). A free-format frame (bitrate index 0) has the
// length of the distance to the next frame header.
//
// The stream begins at a header that is followed, where its frame ends, by the next header of the
// same version, layer and sampling frequency, or whose frame reaches the end of the stream (the
// end of the file, or an ID3v1 record, an APEv2 or a Lyrics3 tag after the audio). A header whose
// frame holds a Xing, Info or VBRI header begins the stream without that look further on. Junk and
// stray sync patterns before the audio are passed over so.
//
// A "Xing" header in the first frame, or a Fraunhofer "VBRI" header, marks a variable-bitrate
// stream and gives its frame and byte counts, from which the bitrate and duration follow. Without
// either, a few frames at the start and at three points through the file are looked at (an "Info"
// header whose counts fit the header's bitrate spares that look): when their bitrates differ, the
// frames are walked from the first to the first bytes that are not a frame, and their count and
// bytes give the bitrate and duration of the VBR stream. Otherwise the stream has a constant
// bitrate, the header's, and a duration of (file length - position - 1) bytes at that bitrate.
// A free-format stream has no known bitrate nor duration.
//
// Positions are 1-based, offsets 0-based, both 64-bit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "base/Result.h"

namespace tsm {

class MPEGHeader {
public:
    static constexpr std::int64_t kSearchLength = 10000;

    // Searches the file for the header that begins the stream at one of the 1-based positions
    // Start to Start + 10000. Gives true when one was found; false when none was, or when Start is
    // below 1 (the facts then stay as they were); an error when the file cannot be opened or its
    // first bytes there cannot be read. Bytes further on that cannot be read leave the facts as
    // the header alone gives them.
    Result<bool> LoadHeader(const std::filesystem::path& FileName, std::int64_t Start);
    // The same search in a file that is already open.
    Result<bool> loadFrom(FileSystem& fs, FileSystem::Handle file, std::uint64_t length,
                          std::int64_t start);

    // 0-based offset of the header found; -1 while none has been found.
    std::int64_t HeaderLocation() const { return m_position - 1; }
    std::string Version() const;  // "MPEG Version 1", ...
    std::string Layer() const;    // "Layer III", ...
    std::string Mode() const;     // "Stereo", "Joint Stereo", "Dual Channel", "Single Channel"
    // kbit/s, rounded down (of a VBR stream the average); -1 when it cannot be computed (a VBR
    // stream without a frame count, a free-format stream).
    int Bitrate() const;
    double bitrateValue() const { return m_bitrate; }
    int Frequency() const;  // Hz
    // Seconds; -1 when it cannot be computed.
    int Duration() const { return m_duration; }
    bool CRC() const { return m_protection == 0; }
    bool Copyright() const { return m_copyright; }
    bool Original() const { return m_original; }
    bool VBR() const { return m_vbr; }
    // The header's bitrate index is 0: the stream's bitrate is not in its headers.
    bool FreeFormat() const { return m_freeFormat; }
    // The emphasis field: 0 none, 1 50/15 ms, 3 CCITT J.17.
    int Emphasis() const { return static_cast<int>(m_emphasis); }
    // "None", "50/15 ms" or "CCITT J.17".
    std::string EmphasisText() const;

    static bool isValidHeader(std::uint32_t h);
    // Whether the stream begins at the 0-based offset of the open file of `length` bytes, as the
    // search tells it; `held` are bytes of the file from offset 0 on, read before.
    static Result<bool> streamBeginsAt(FileSystem& fs, FileSystem::Handle file,
                                       std::uint64_t length, std::uint64_t offset,
                                       ByteView held = {});

private:
    // The bytes of the file and the looks at them (MPEGHeader.cpp).
    class Reader;

    void store(std::uint32_t h);
    void computeBitrateAndDuration();

    unsigned m_version = 0, m_layer = 0, m_protection = 0, m_bitrateIndex = 0, m_frequencyIndex = 0,
             m_padding = 0, m_mode = 0, m_modeExtension = 0, m_emphasis = 0;
    bool m_copyright = false, m_original = false, m_vbr = false, m_freeFormat = false;
    std::int64_t m_position = 0;     // 1-based, 0 before a header is found
    std::int64_t m_streamBytes = 0;  // B
    std::int64_t m_frames = 0;
    double m_bitrate = 0;
    int m_duration = 0;
};

}  // namespace tsm
