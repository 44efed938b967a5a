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
// A "Xing" header in the first frame, or a Fraunhofer "VBRI" header, marks a variable-bitrate
// stream and gives its frame and byte counts, from which the bitrate and duration follow.
//
// Positions are 1-based, offsets 0-based, both 64-bit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Bytes.h"
#include "FileSystem.h"
#include "Result.h"

namespace tsm {

class MPEGHeader {
public:
    static constexpr std::int64_t kSearchLength = 10000;

    // Searches the file for the first valid header at the 1-based positions Start to
    // Start + 10000. Gives true when one was found; false when none was, or when Start is below 1
    // (the facts then stay as they were); an error when the file cannot be opened.
    Result<bool> LoadHeader(const std::filesystem::path& FileName, std::int64_t Start);
    // The same search in a file that is already open.
    Result<bool> loadFrom(FileSystem& fs, FileSystem::Handle file, std::uint64_t length,
                          std::int64_t start);

    // 0-based offset of the header found; -1 while none has been found.
    std::int64_t HeaderLocation() const { return m_position - 1; }
    std::string Version() const;  // "MPEG Version 1", ...
    std::string Layer() const;    // "Layer III", ...
    std::string Mode() const;     // "Stereo", "Joint Stereo", "Dual Channel", "Single Channel"
    // kbit/s, rounded down; -1 when it cannot be computed (a VBR stream without a frame count).
    int Bitrate() const;
    double bitrateValue() const { return m_bitrate; }
    int Frequency() const;  // Hz
    // Seconds; -1 when it cannot be computed.
    int Duration() const { return m_duration; }
    bool CRC() const { return m_protection == 0; }
    bool Copyright() const { return m_copyright; }
    bool Original() const { return m_original; }
    bool VBR() const { return m_vbr; }
    // The emphasis field: 0 none, 1 50/15 ms, 3 CCITT J.17.
    int Emphasis() const { return m_emphasis; }
    // "None", "50/15 ms" or "CCITT J.17".
    std::string EmphasisText() const;

    static bool isValidHeader(std::uint32_t h);

private:
    void store(std::uint32_t h);
    // The search in `block`, the bytes of a file of `length` bytes from `blockOffset` on: nothing
    // when they end before the search can tell.
    std::optional<bool> search(ByteView block, std::uint64_t blockOffset, std::uint64_t length,
                               std::int64_t start);
    // `block` holds the VBR fields of the frame found, as far as the file holds them.
    void readVbrHeaders(std::uint64_t length, ByteView block, std::uint64_t blockOffset);
    void computeBitrateAndDuration();

    unsigned m_version = 0, m_layer = 0, m_protection = 0, m_bitrateIndex = 0,
             m_frequencyIndex = 0, m_padding = 0, m_mode = 0, m_modeExtension = 0,
             m_emphasis = 0;
    bool m_copyright = false, m_original = false, m_vbr = false;
    std::int64_t m_position = 0;     // 1-based, 0 before a header is found
    std::int64_t m_streamBytes = 0;  // B
    std::int64_t m_frames = 0;
    double m_bitrate = 0;
    int m_duration = 0;
};

}  // namespace tsm
