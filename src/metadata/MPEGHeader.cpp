#include "MPEGHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "TagFile.h"
#include "base/Numeric.h"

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
    {11025, 12000, 8000},   // MPEG 2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG 2
    {44100, 48000, 32000},  // MPEG 1
};

constexpr const char* kVersions[] = {"MPEG Version 2.5", "Reserved", "MPEG Version 2",
                                     "MPEG Version 1"};
constexpr const char* kLayers[] = {"Reserved", "Layer III", "Layer II", "Layer I"};
constexpr const char* kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel"};

constexpr std::uint64_t kVbrHeaderRoom = 60;  // the Xing and VBRI fields end within this
constexpr std::uint64_t kFirstRead = 4096;
// The longest frame of any header with a bitrate: MPEG-2 Layer II at 160 kbit/s and 8 kHz.
constexpr std::uint64_t kLongestFrame = 2881;
// How far the next header of a free-format frame is looked for: past the longest frames that
// encoders write in free format (640 kbit/s in Layer III at 32 kHz, 2880 bytes).
constexpr std::uint64_t kFreeFormatReach = 4096;
// The search window: every position searched, the header there, and the next one after it.
constexpr std::uint64_t kWindow = static_cast<std::uint64_t>(MPEGHeader::kSearchLength) + 4 +
                                  std::max(kLongestFrame, kFreeFormatReach) + 4;
// Frames looked at in the bytes at hand before reads at points through the file.
constexpr int kStartFrames = 16;
constexpr int kSamplePoints = 3;
constexpr std::size_t kWalkBlock = 64 * 1024;
// The last bytes of a file, where an ID3v1 record, an APEv2 footer and a Lyrics3 end stand.
constexpr std::uint64_t kTail = 512;

// Sync, version, layer and sampling frequency: what every header of one stream shares.
constexpr std::uint32_t kStreamBits = 0xFFFE0C00u;

unsigned versionOf(std::uint32_t h) {
    return (h >> 19) & 3;
}
unsigned layerOf(std::uint32_t h) {
    return (h >> 17) & 3;
}
unsigned bitrateIndexOf(std::uint32_t h) {
    return (h >> 12) & 15;
}

int bitrateColumn(unsigned version, unsigned layer) {
    return version == 3 ? (layer == 3 ? 0 : layer == 2 ? 1 : 2) : (layer == 3 ? 3 : 4);
}

bool isFreeFormat(std::uint32_t h) {
    return MPEGHeader::isValidHeader(h | 0x1000u) && bitrateIndexOf(h) == 0;
}
bool isFrameHeader(std::uint32_t h) {
    return MPEGHeader::isValidHeader(h) || isFreeFormat(h);
}

// Whether `next` is a header of the stream that `h` begins: free format when `h` is.
bool sameStream(std::uint32_t h, std::uint32_t next) {
    return (next & kStreamBits) == (h & kStreamBits) &&
           (isFreeFormat(h) ? isFreeFormat(next) : MPEGHeader::isValidHeader(next));
}

// Bytes of the frame of a valid header; 0 in free format.
std::uint64_t frameLength(std::uint32_t h) {
    const unsigned version = versionOf(h), layer = layerOf(h);
    const std::uint64_t bitrate =
        std::uint64_t(kBitrates[bitrateColumn(version, layer)][bitrateIndexOf(h)]) * 1000;
    const std::uint64_t frequency = std::uint64_t(kFrequencies[version][(h >> 10) & 3]);
    const std::uint64_t padding = (h >> 9) & 1;
    if (bitrate == 0) return 0;
    if (layer == 3) return (12 * bitrate / frequency + padding) * 4;
    const std::uint64_t coefficient = layer == 1 && version != 3 ? 72 : 144;
    return coefficient * bitrate / frequency + padding;
}

// The longest frame of the stream of `h`: at its highest bitrate, padded.
std::uint64_t longestFrame(std::uint32_t h) {
    return frameLength((h & ~0xF000u) | 0xE000u | 0x200u);
}

// Which VBR header `frame` holds: the first bytes of the frame of `h`, from its header on, in a
// file that holds `room` bytes from there.
enum class VbrTag { none, xing, info, vbri };
VbrTag vbrTagIn(std::uint32_t h, ByteView frame, std::uint64_t room) {
    auto word = [&](std::uint64_t at) -> std::optional<std::uint32_t> {
        if (at + 4 > frame.size()) return std::nullopt;
        return readBigEndian32(frame.subspan(static_cast<std::size_t>(at), 4));
    };
    const bool mono = ((h >> 6) & 3) == 3;
    const std::uint64_t sideInfo = versionOf(h) == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    // As the search has always tested it: the 1-based position of the frame, plus the side
    // information, plus 12, lies within the file.
    if (sideInfo + 13 < room) {
        const auto id = word(sideInfo);
        if (id == 0x58696E67u) return VbrTag::xing;  // "Xing"
        if (id == 0x496E666Fu) return VbrTag::info;  // "Info"
    }
    if (36 + 18 <= room && word(36) == 0x56425249u) return VbrTag::vbri;  // "VBRI"
    return VbrTag::none;
}

std::uint32_t readLittleEndian32(ByteView b) {
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

}  // namespace

// The bytes of a file: those at hand (read before, or by this reader), and, when the file is
// open, more read from it. The looks at the stream go through it.
class MPEGHeader::Reader {
public:
    // `held`: the file's bytes from `heldOffset` on, read before.
    Reader(FileSystem* fs, FileSystem::Handle file, std::uint64_t length, ByteView held,
           std::uint64_t heldOffset)
        : m_fs(fs), m_file(file), m_length(length), m_held(held), m_heldOffset(heldOffset) {}

    // The search from the 1-based `start` into `into`, and the facts of the stream found. True
    // when a header was found, false when none was; nothing when the bytes at hand cannot tell
    // and no file is open; an error when a read of the search failed.
    Result<std::optional<bool>> load(MPEGHeader& into, std::int64_t start);
    // Whether the stream begins at `offset`; nothing when the bytes at hand cannot tell.
    Result<std::optional<bool>> beginsAt(std::uint64_t offset);

private:
    enum class Tri { no, yes, unknown };

    // `count` bytes from `offset`, fewer where the file ends. When they are not at hand,
    // max(count, ahead) bytes are read from there. Empty, with m_missing set, when they are not
    // at hand and no file is open; short after a failed read (m_error) or when the file shrank.
    ByteView at(std::uint64_t offset, std::size_t count, std::size_t ahead = 0);
    // The same, never reading: empty when they are not all at hand.
    ByteView atHand(std::uint64_t offset, std::size_t count) const;
    std::optional<std::uint32_t> word(std::uint64_t offset, std::size_t ahead = 0) {
        const ByteView b = at(offset, 4, ahead);
        if (b.size() < 4) return std::nullopt;
        return readBigEndian32(b);
    }

    // Whether the header `h` at `offset` begins the stream; bytes not at hand are read with
    // `ahead` bytes from where they begin.
    Tri begins(std::uint64_t offset, std::uint32_t h, std::size_t ahead);
    // The 0-based end of the stream: where an ID3v1 record, APEv2 and Lyrics3 tags at the end of
    // the file begin, else the file's length.
    std::optional<std::uint64_t> streamEnd();
    // The Xing, Info or VBRI header of the frame found: true when it settles whether the bitrate
    // varies.
    bool readVbrHeaders(MPEGHeader& m, std::uint32_t h);
    // Whether the frames have one bitrate, and if not their count and bytes into `m`; false when
    // the bytes at hand cannot tell and no file is open.
    bool checkBitrates(MPEGHeader& m, std::uint32_t h);
    // The frames from the first on, counted.
    void walk(MPEGHeader& m, std::uint32_t h);

    FileSystem* m_fs;  // null: only the bytes held are at hand
    FileSystem::Handle m_file;
    std::uint64_t m_length;
    ByteView m_held;
    std::uint64_t m_heldOffset;
    std::unique_ptr<std::uint8_t[]> m_buffer;  // for the reads, grown as they need
    std::size_t m_capacity = 0;
    ByteView m_read;  // what the last read gave
    std::uint64_t m_readOffset = 0;
    std::optional<std::uint64_t> m_end;
    bool m_missing = false;
    std::optional<Error> m_error;
};

ByteView MPEGHeader::Reader::atHand(std::uint64_t offset, std::size_t count) const {
    if (offset >= m_length) return {};
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_length - offset));
    auto within = [&](ByteView bytes, std::uint64_t from) -> ByteView {
        if (offset < from || offset - from > bytes.size() || bytes.size() - (offset - from) < want)
            return {};
        return bytes.subspan(static_cast<std::size_t>(offset - from), want);
    };
    if (ByteView b = within(m_held, m_heldOffset); b.size() == want) return b;
    return within(m_read, m_readOffset);
}

ByteView MPEGHeader::Reader::at(std::uint64_t offset, std::size_t count, std::size_t ahead) {
    if (offset >= m_length) return {};
    if (ByteView b = atHand(offset, count); !b.empty()) return b;
    if (!m_fs) {
        m_missing = true;
        return {};
    }
    const auto size = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(count, ahead), m_length - offset));
    if (size > m_capacity) {
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        m_capacity = size;
    }
    m_read = {};
    auto got = m_fs->readAt(m_file, offset, {m_buffer.get(), size});
    if (!got.ok()) {
        if (!m_error) m_error = got.error();
        return {};
    }
    m_read = {m_buffer.get(), *got};
    m_readOffset = offset;
    return m_read.first(std::min(count, m_read.size()));
}

std::optional<std::uint64_t> MPEGHeader::Reader::streamEnd() {
    if (m_end) return m_end;
    // One read of the last bytes mostly holds all that is looked at.
    const std::uint64_t tail = std::min(m_length, kTail);
    at(m_length - tail, static_cast<std::size_t>(tail));
    auto text = [&](std::uint64_t offset, std::string_view s) {
        return startsWith(at(offset, s.size()), s);
    };
    std::uint64_t end = m_length;
    if (end >= 128 && text(end - 128, "TAG")) end -= 128;
    // An APEv2 tag and a Lyrics3 tag may both stand before the ID3v1 record, in either order.
    for (int tag = 0; tag < 2; ++tag) {
        if (end >= 32 && text(end - 32, "APETAGEX")) {
            const ByteView footer = at(end - 32, 32);
            if (footer.size() < 32) break;
            // The size counts the items and the footer; a flag tells of a header before them.
            const std::uint64_t size = readLittleEndian32(footer.subspan(12, 4));
            const std::uint64_t header = (readLittleEndian32(footer.subspan(20, 4)) >> 31) * 32;
            if (size < 32 || size + header > end) break;
            end -= size + header;
            continue;
        }
        if (end >= 15 && text(end - 9, "LYRICS200")) {
            // Lyrics3 v2: the size of all before it, from "LYRICSBEGIN" on, in six digits.
            const ByteView digits = at(end - 15, 6);
            if (digits.size() < 6 || !std::all_of(digits.begin(), digits.end(),
                                                  [](auto c) { return c >= '0' && c <= '9'; }))
                break;
            std::uint64_t size = 0;
            for (const std::uint8_t c : digits) size = size * 10 + (c - '0');
            if (size + 15 > end || !text(end - 15 - size, "LYRICSBEGIN")) break;
            end -= size + 15;
            continue;
        }
        if (end >= 20 && text(end - 9, "LYRICSEND")) {
            // Lyrics3 v1: at most 5100 bytes of lyrics after "LYRICSBEGIN".
            const std::uint64_t from = end - 9 - std::min<std::uint64_t>(end - 9, 5100 + 11);
            const ByteView before = at(from, static_cast<std::size_t>(end - 9 - from));
            const std::string_view s(reinterpret_cast<const char*>(before.data()), before.size());
            const auto begin = s.rfind("LYRICSBEGIN");
            if (begin == std::string_view::npos) break;
            end = from + begin;
            continue;
        }
        break;
    }
    if (m_missing) return std::nullopt;
    m_end = end;
    return end;
}

MPEGHeader::Reader::Tri MPEGHeader::Reader::begins(std::uint64_t offset, std::uint32_t h,
                                                   std::size_t ahead) {
    auto unknownOr = [&](Tri t) { return m_missing ? Tri::unknown : t; };
    if (isFreeFormat(h)) {
        // The next header of the stream tells the frame's length; the shortest frame is that
        // of the lowest bitrate.
        const std::uint64_t shortest = frameLength(h | 0x1000u);
        const ByteView frame = at(offset, kFreeFormatReach + 4, ahead);
        for (std::uint64_t i = shortest; i + 4 <= frame.size(); ++i) {
            if (sameStream(h, readBigEndian32(frame.subspan(static_cast<std::size_t>(i), 4))))
                return Tri::yes;
        }
        return unknownOr(Tri::no);
    }
    const ByteView first = at(offset, kVbrHeaderRoom, ahead);
    if (m_missing) return Tri::unknown;
    if (vbrTagIn(h, first, m_length - offset) != VbrTag::none) return Tri::yes;
    const std::uint64_t next = offset + frameLength(h);
    if (auto n = word(next, ahead)) {
        if (sameStream(h, *n)) return Tri::yes;
    } else if (m_missing) {
        return Tri::unknown;
    }
    // Not followed by the next header: the stream may end with this frame.
    const auto end = streamEnd();
    if (!end) return Tri::unknown;
    return next >= *end ? Tri::yes : Tri::no;
}

Result<std::optional<bool>> MPEGHeader::Reader::beginsAt(std::uint64_t offset) {
    const std::optional<std::uint32_t> h = word(offset, kLongestFrame + 4);
    Tri t = Tri::no;
    if (h && isFrameHeader(*h)) t = begins(offset, *h, kFreeFormatReach + 4);
    if (m_error) return *m_error;
    if (t == Tri::unknown || (m_missing && !h)) return std::optional<bool>{};
    return std::optional<bool>{t == Tri::yes};
}

Result<std::optional<bool>> MPEGHeader::Reader::load(MPEGHeader& into, std::int64_t start) {
    if (start < 1) return std::optional<bool>{false};
    const auto L = static_cast<std::int64_t>(m_length);
    // start + 4 < L, written so that no start can overflow.
    if (start >= L - 4) return std::optional<bool>{false};
    const std::uint64_t windowEnd = static_cast<std::uint64_t>(start - 1) + kWindow;

    for (std::int64_t p = start; p <= start + kSearchLength && p + 4 < L; ++p) {
        const auto offset = static_cast<std::uint64_t>(p - 1);
        // Bytes not at hand are read in blocks, to the window's end at most.
        const auto ahead = static_cast<std::size_t>(std::min(windowEnd - offset, kFirstRead));
        const std::optional<std::uint32_t> h = word(offset, ahead);
        if (!h) {
            if (m_error) return *m_error;
            if (m_missing) return std::optional<bool>{};
            return std::optional<bool>{false};  // the file shrank
        }
        if (!isFrameHeader(*h)) continue;
        const Tri t = begins(offset, *h, ahead);
        if (m_error) return *m_error;
        if (t == Tri::unknown) return std::optional<bool>{};
        if (t == Tri::no) continue;

        MPEGHeader m = into;
        m.store(*h);
        m.m_position = p;
        m.m_streamBytes = L - p - 1;
        m.m_vbr = false;
        m.m_frames = 0;
        m.m_freeFormat = isFreeFormat(*h);
        if (m.m_freeFormat) {
            m.m_bitrate = -1;
            m.m_duration = -1;
        } else {
            if (!readVbrHeaders(m, *h) && !checkBitrates(m, *h)) return std::optional<bool>{};
            m.computeBitrateAndDuration();
        }
        into = m;
        return std::optional<bool>{true};
    }
    return std::optional<bool>{false};
}

bool MPEGHeader::Reader::readVbrHeaders(MPEGHeader& m, std::uint32_t h) {
    const auto offset = static_cast<std::uint64_t>(m.m_position - 1);
    const ByteView frame = at(offset, kVbrHeaderRoom);
    auto word = [&](std::uint64_t at) {
        return readBigEndian32(frame.subspan(static_cast<std::size_t>(at), 4));
    };
    const bool mono = m.m_mode == 3;
    const std::uint64_t x = m.m_version == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    switch (vbrTagIn(h, frame, m_length - offset)) {
        case VbrTag::xing: {
            m.m_vbr = true;
            const std::uint32_t flags = x + 8 <= frame.size() ? word(x + 4) : 0;
            if ((flags & 1) && x + 12 <= frame.size()) {
                m.m_frames = word(x + 8);
                if ((flags & 2) && x + 16 <= frame.size()) m.m_streamBytes = word(x + 12);
            }
            return true;
        }
        case VbrTag::info: {
            // lame's mark of a constant bitrate, with the counts of a Xing header: taken at its
            // word when they fit the header's bitrate.
            const std::uint32_t flags = x + 8 <= frame.size() ? word(x + 4) : 0;
            if ((flags & 3) != 3 || x + 16 > frame.size()) return false;
            const double frames = word(x + 8), bytes = word(x + 12);
            const double average = static_cast<double>(frameLength(h & ~0x200u)) + 0.5;
            return frames > 0 && std::abs(bytes / frames - average) <= 1 + average / 100;
        }
        case VbrTag::vbri: {
            // "VBRI" stands 32 bytes after the frame header, whatever the mode: identifier,
            // version, delay and quality (two bytes each), then the byte and frame counts.
            if (36 + 18 > frame.size()) return false;
            m.m_vbr = true;
            m.m_streamBytes = word(36 + 10);
            m.m_frames = word(36 + 14);
            return true;
        }
        case VbrTag::none:
            return false;
    }
    return false;
}

bool MPEGHeader::Reader::checkBitrates(MPEGHeader& m, std::uint32_t h) {
    const auto first = static_cast<std::uint64_t>(m.m_position - 1);
    const unsigned bitrate = bitrateIndexOf(h);
    // The frames at the start, as far as the bytes at hand hold them.
    std::uint64_t pos = first;
    for (int i = 0; i < kStartFrames; ++i) {
        if (pos + 4 > m_length) return true;  // the whole stream, of one bitrate
        const ByteView b = atHand(pos, 4);
        if (b.size() < 4) break;
        const std::uint32_t next = readBigEndian32(b);
        if (!sameStream(h, next)) return true;
        if (bitrateIndexOf(next) != bitrate) {
            if (!m_fs) return false;
            walk(m, h);
            return true;
        }
        pos += frameLength(next);
    }
    if (!m_fs) return false;
    // Two frames in a row at a few points through the file. In a stream of frames of the first
    // one's length a frame begins within that length of any point, and the next one as far after
    // it; only where no two are found so does the look reach as far as the longest frames.
    enum class Sample { same, differs, none };
    auto sample = [&](std::uint64_t point, std::uint64_t reach) {
        const std::uint64_t window = 2 * reach + 4;
        const ByteView b = at(point, static_cast<std::size_t>(window));
        if (b.size() < window) return Sample::same;  // unreadable: taken for one bitrate
        for (std::size_t i = 0; i < reach; ++i) {
            const auto* sync =
                static_cast<const std::uint8_t*>(std::memchr(b.data() + i, 0xFF, reach - i));
            if (!sync) break;
            i = static_cast<std::size_t>(sync - b.data());
            const std::uint32_t one = readBigEndian32(b.subspan(i, 4));
            if (!sameStream(h, one)) continue;
            const std::uint64_t j = i + frameLength(one);
            if (j + 4 > b.size()) continue;
            const std::uint32_t two = readBigEndian32(b.subspan(static_cast<std::size_t>(j), 4));
            if (!sameStream(h, two)) continue;
            return bitrateIndexOf(one) != bitrate || bitrateIndexOf(two) != bitrate
                       ? Sample::differs
                       : Sample::same;
        }
        return Sample::none;
    };
    const std::uint64_t usual = frameLength(h | 0x200u);
    const std::uint64_t longest = longestFrame(h);
    for (int k = 1; k <= kSamplePoints; ++k) {
        const std::uint64_t point = first + (m_length - first) / (kSamplePoints + 1) * k;
        if (point < pos || point + 2 * longest + 4 > m_length) continue;
        Sample found = sample(point, usual);
        if (found == Sample::none) found = sample(point, longest);
        if (found == Sample::differs) {
            walk(m, h);
            return true;
        }
    }
    return true;
}

void MPEGHeader::Reader::walk(MPEGHeader& m, std::uint32_t h) {
    ReadBuffer block(kWalkBlock);
    std::uint64_t blockOffset = 0, blockSize = 0;
    std::uint64_t pos = static_cast<std::uint64_t>(m.m_position - 1);
    std::int64_t frames = 0, bytes = 0;
    bool varies = false;
    while (pos + 4 <= m_length) {
        if (pos < blockOffset || pos + 4 > blockOffset + blockSize) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kWalkBlock, m_length - pos));
            auto got = m_fs->readAt(m_file, pos, block.span().first(want));
            if (!got.ok()) return;  // unreadable: the header's bitrate stands
            blockOffset = pos;
            blockSize = *got;
            if (blockSize < 4) break;
        }
        const std::uint32_t next =
            readBigEndian32(block.view().subspan(static_cast<std::size_t>(pos - blockOffset), 4));
        if (!sameStream(h, next)) break;
        const std::uint64_t length = frameLength(next);
        if (length == 0 || pos + length > m_length) break;
        varies = varies || bitrateIndexOf(next) != bitrateIndexOf(h);
        ++frames;
        bytes += static_cast<std::int64_t>(length);
        pos += length;
    }
    if (!varies) return;
    m.m_vbr = true;
    m.m_frames = frames;
    m.m_streamBytes = bytes;
}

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

Result<bool> MPEGHeader::streamBeginsAt(FileSystem& fs, FileSystem::Handle file,
                                        std::uint64_t length, std::uint64_t offset, ByteView held) {
    Reader reader(&fs, file, length, held, 0);
    auto begins = reader.beginsAt(offset);
    if (!begins.ok()) return begins.error();
    return begins->value_or(false);
}

Result<bool> MPEGHeader::LoadHeader(const std::filesystem::path& FileName, std::int64_t Start) {
    FileSystem& fs = fileSystem();
    // The tags of the file mostly were read just before, with the bytes after them.
    const std::shared_ptr<const FileRead> kept = knownTagFileRead(FileName);
    if (kept && !kept->parts.empty()) {
        Reader reader(nullptr, -1, kept->file.size, kept->parts[0].bytes.view(), 0);
        auto found = reader.load(*this, Start);
        if (found.ok() && *found) return **found;
    }
    auto opened = fs.openRead(FileName);
    if (!opened.ok()) return opened.error();
    ScopedFile file(*opened);
    auto info = fs.info(file.get());
    if (!info.ok()) return info.error();
    if (kept && !kept->parts.empty() && kept->file.size == info->size) {
        Reader reader(&fs, file.get(), info->size, kept->parts[0].bytes.view(), 0);
        auto found = reader.load(*this, Start);
        if (!found.ok()) return found.error();
        return found->value_or(false);
    }
    return loadFrom(fs, file.get(), info->size, Start);
}

Result<bool> MPEGHeader::loadFrom(FileSystem& fs, FileSystem::Handle file, std::uint64_t length,
                                  std::int64_t start) {
    if (start < 1) return false;
    const auto L = static_cast<std::int64_t>(length);
    if (start >= L - 4) return false;
    // Most streams begin near the start, so a small first read usually does; the rest of the
    // window is read only when the search gets there.
    const std::uint64_t first = static_cast<std::uint64_t>(start - 1);
    ReadBuffer block(static_cast<std::size_t>(std::min<std::uint64_t>(kFirstRead, length - first)));
    auto got = fs.readAt(file, first, block.span());
    if (!got.ok()) return got.error();
    block.shrink(*got);
    Reader reader(&fs, file, length, block.view(), first);
    auto found = reader.load(*this, start);
    if (!found.ok()) return found.error();
    return found->value_or(false);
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

void MPEGHeader::computeBitrateAndDuration() {
    if (m_vbr) {
        if (m_frames <= 0) {
            m_bitrate = -1;
        } else {
            const double k =
                m_layer == 3 ? 48000 : (m_layer == 2 || m_version == 3 ? 144000 : 72000);
            m_bitrate = Frequency() *
                        (static_cast<double>(m_streamBytes) / static_cast<double>(m_frames)) / k;
        }
    } else {
        m_bitrate = kBitrates[bitrateColumn(m_version, m_layer)][m_bitrateIndex];
    }
    if (m_bitrate > 0) {
        const double ms = roundHalfEven(static_cast<double>(m_streamBytes) * 8 / m_bitrate);
        m_duration = static_cast<int>(std::min(ms / 1000, 2147483647.0));
    } else {
        m_duration = -1;
    }
}

std::string MPEGHeader::Version() const {
    return kVersions[m_version];
}
std::string MPEGHeader::Layer() const {
    return kLayers[m_layer];
}
std::string MPEGHeader::Mode() const {
    return kModes[m_mode];
}
int MPEGHeader::Bitrate() const {
    // A VBR header's counts can claim any rate; no real one comes near the limit of an int.
    return static_cast<int>(std::clamp(std::floor(m_bitrate), -1.0, 2147483647.0));
}
int MPEGHeader::Frequency() const {
    return kFrequencies[m_version][m_frequencyIndex];
}

std::string MPEGHeader::EmphasisText() const {
    switch (m_emphasis) {
        case 1:
            return "50/15 ms";
        case 3:
            return "CCITT J.17";
        default:
            return "None";
    }
}

}  // namespace tsm
