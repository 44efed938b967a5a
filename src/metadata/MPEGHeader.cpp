#include "MPEGHeader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "TagFile.h"
#include "Numeric.h"

namespace tsm {

namespace {

constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 II, III
};

constexpr int kFrequencies[4][3] = {
    {11025, 12000, 8000},  // MPEG 2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000},  // MPEG 2
    {44100, 48000, 32000},  // MPEG 1
};

constexpr const char* kVersions[] = {"MPEG Version 2.5", "Reserved", "MPEG Version 2",
                                     "MPEG Version 1"};
constexpr const char* kLayers[] = {"Reserved", "Layer III", "Layer II", "Layer I"};
constexpr const char* kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel"};

constexpr std::uint64_t kBlock = static_cast<std::uint64_t>(MPEGHeader::kSearchLength) + 4;
constexpr std::uint64_t kVbrHeaderRoom = 60;  // the Xing and VBRI fields end within this
constexpr std::uint64_t kFirstRead = 4096;

}  // namespace

bool MPEGHeader::isValidHeader(std::uint32_t h) {
    const unsigned sync = h >> 21;
    const unsigned version = (h >> 19) & 3;
    const unsigned layer = (h >> 17) & 3;
    const unsigned bitrate = (h >> 12) & 15;
    const unsigned frequency = (h >> 10) & 3;
    const unsigned emphasis = h & 3;
    return sync == 0x7FF && version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 &&
           frequency != 3 && emphasis != 2;
}

Result<bool> MPEGHeader::LoadHeader(const std::filesystem::path& FileName, std::int64_t Start) {
    FileSystem& fs = fileSystem();
    // The tags of the file mostly were read just before, with the bytes after them.
    if (auto read = knownTagFileRead(FileName); read && !read->parts.empty()) {
        if (auto found = search(read->parts[0].bytes.view(), 0, read->file.size, Start))
            return *found;
    }
    auto opened = fs.openRead(FileName);
    if (!opened.ok()) return opened.error();
    ScopedFile file(*opened);
    auto info = fs.info(file.get());
    if (!info.ok()) return info.error();
    return loadFrom(fs, file.get(), info->size, Start);
}

Result<bool> MPEGHeader::loadFrom(FileSystem& fs, FileSystem::Handle file, std::uint64_t length,
                                  std::int64_t start) {
    if (start < 1) return false;
    const auto L = static_cast<std::int64_t>(length);
    // start + 4 < L, written so that no start can overflow.
    if (start >= L - 4) return false;

    // The positions Start to Start + 10000, the three bytes after the last, and room for a VBR
    // header in the frame found. Most streams begin near the start, so a small first read
    // usually does; the rest of the window is read only when the search gets there.
    const std::uint64_t first = static_cast<std::uint64_t>(start - 1);
    const std::uint64_t window = std::min<std::uint64_t>(kBlock + kVbrHeaderRoom, length - first);
    ReadBuffer block(static_cast<std::size_t>(std::min<std::uint64_t>(kFirstRead, window)));
    auto got = fs.readAt(file, first, block.span());
    if (!got.ok()) return got.error();
    block.shrink(*got);
    if (auto found = search(block.view(), first, length, start)) return *found;
    if (block.size() >= window) return false;  // the file is shorter than it said
    ReadBuffer whole(static_cast<std::size_t>(window));
    auto more = fs.readAt(file, first, whole.span());
    if (!more.ok()) return more.error();
    whole.shrink(*more);
    // The whole window holds every position searched and the VBR fields after any of them, so
    // the search tells; only a file that shrank since gives no answer.
    return search(whole.view(), first, length, start).value_or(false);
}

std::optional<bool> MPEGHeader::search(ByteView block, std::uint64_t blockOffset,
                                       std::uint64_t length, std::int64_t start) {
    if (start < 1) return false;
    const auto L = static_cast<std::int64_t>(length);
    if (start >= L - 4) return false;
    const std::uint64_t blockEnd = blockOffset + block.size();
    for (std::int64_t p = start; p <= start + kSearchLength && p + 4 < L; ++p) {
        const auto offset = static_cast<std::uint64_t>(p - 1);
        if (offset < blockOffset) return std::nullopt;
        if (offset + 4 > blockEnd) return std::nullopt;
        const auto at = static_cast<std::size_t>(offset - blockOffset);
        const std::uint32_t h = readBigEndian32(block.subspan(at, 4));
        if (!isValidHeader(h)) continue;
        // The VBR fields of this frame are needed too, as far as the file holds them.
        if (blockEnd < std::min<std::uint64_t>(length, offset + kVbrHeaderRoom))
            return std::nullopt;
        store(h);
        m_position = p;
        m_streamBytes = L - p - 1;
        m_vbr = false;
        m_frames = 0;
        readVbrHeaders(length, block, blockOffset);
        computeBitrateAndDuration();
        return true;
    }
    return false;
}

void MPEGHeader::store(std::uint32_t h) {
    m_version = (h >> 19) & 3;
    m_layer = (h >> 17) & 3;
    m_protection = (h >> 16) & 1;
    m_bitrateIndex = (h >> 12) & 15;
    m_frequencyIndex = (h >> 10) & 3;
    m_padding = (h >> 9) & 1;
    m_mode = (h >> 6) & 3;
    m_modeExtension = (h >> 4) & 3;
    m_copyright = (h >> 3) & 1;
    m_original = (h >> 2) & 1;
    m_emphasis = h & 3;
}

void MPEGHeader::readVbrHeaders(std::uint64_t length, ByteView block, std::uint64_t blockOffset) {
    const auto L = static_cast<std::int64_t>(length);
    // The four bytes at a 0-based offset; the block holds every one within the file.
    auto read32 = [&](std::int64_t offset) -> std::optional<std::uint32_t> {
        if (offset < 0 || offset + 4 > L) return std::nullopt;
        const auto o = static_cast<std::uint64_t>(offset);
        if (o >= blockOffset && o - blockOffset + 4 <= block.size())
            return readBigEndian32(block.subspan(static_cast<std::size_t>(o - blockOffset), 4));
        return std::nullopt;
    };

    const bool mono = m_mode == 3;
    const std::int64_t sideInfo = m_version == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    const std::int64_t x = m_position + sideInfo;  // 1-based
    if (x + 12 < L && read32(x - 1) == 0x58696E67u) {  // "Xing"
        m_vbr = true;
        const std::uint32_t flags = read32(x + 3).value_or(0);
        if (flags & 1) {
            m_frames = read32(x + 7).value_or(0);
            if (flags & 2) {
                if (auto bytes = read32(x + 11)) m_streamBytes = *bytes;
            }
        }
        return;
    }
    // "VBRI" stands 32 bytes after the frame header, whatever the mode: identifier, version,
    // delay and quality (two bytes each), then the byte and frame counts.
    const std::int64_t v = m_position - 1 + 36;
    if (v + 18 <= L && read32(v) == 0x56425249u) {  // "VBRI"
        auto bytes = read32(v + 10);
        auto frames = read32(v + 14);
        if (bytes && frames) {
            m_vbr = true;
            m_streamBytes = *bytes;
            m_frames = *frames;
        }
    }
}

void MPEGHeader::computeBitrateAndDuration() {
    if (m_vbr) {
        if (m_frames <= 0) {
            m_bitrate = -1;
        } else {
            const double k =
                m_layer == 3 ? 48000 : (m_layer == 2 || m_version == 3 ? 144000 : 72000);
            m_bitrate = Frequency() * (static_cast<double>(m_streamBytes) /
                                       static_cast<double>(m_frames)) / k;
        }
    } else {
        const int column = m_version & 1 ? (m_layer == 3 ? 0 : m_layer == 2 ? 1 : 2)
                                         : (m_layer == 3 ? 3 : 4);
        m_bitrate = kBitrates[column][m_bitrateIndex];
    }
    if (m_bitrate > 0) {
        const double ms = roundHalfEven(static_cast<double>(m_streamBytes) * 8 / m_bitrate);
        m_duration = static_cast<int>(std::min(ms / 1000, 2147483647.0));
    } else {
        m_duration = -1;
    }
}

std::string MPEGHeader::Version() const { return kVersions[m_version]; }
std::string MPEGHeader::Layer() const { return kLayers[m_layer]; }
std::string MPEGHeader::Mode() const { return kModes[m_mode]; }
int MPEGHeader::Bitrate() const {
    // A VBR header's counts can claim any rate; no real one comes near the limit of an int.
    return static_cast<int>(std::clamp(std::floor(m_bitrate), -1.0, 2147483647.0));
}
int MPEGHeader::Frequency() const { return kFrequencies[m_version][m_frequencyIndex]; }

std::string MPEGHeader::EmphasisText() const {
    switch (m_emphasis) {
        case 1: return "50/15 ms";
        case 3: return "CCITT J.17";
        default: return "None";
    }
}

}  // namespace tsm
