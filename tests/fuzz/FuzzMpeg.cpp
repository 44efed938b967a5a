// Fuzz target for the MPEG header search: LoadHeader on any bytes as a file, from a start
// position that may be 0, negative, inside the file, far past its end or any 64-bit number,
// then every property of what it found (and with it the walk over frames of changing bitrates,
// the look for a free-format frame's next header, the tags at the end of the file).
//
// Input: one byte that picks how the start is made, eight bytes of a number for it, then the
// bytes of the file.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "metadata/MPEGHeader.h"

namespace {

using namespace tsm;

constexpr std::size_t kPrefix = 9;

std::int64_t startFrom(std::uint8_t mode, std::uint64_t raw, std::size_t length) {
    const auto l = static_cast<std::int64_t>(length);
    switch (mode % 8) {
        case 0:
            return 0;
        case 1:
            return -static_cast<std::int64_t>(raw % 100000) - 1;
        case 2:
            return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(raw % 16);
        case 3:
            return l + 1 + static_cast<std::int64_t>(raw % 100000);
        case 4:
            return std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(raw % 16);
        case 5:
            return static_cast<std::int64_t>(raw);
        case 6:
            return 1;
        default:
            return 1 + static_cast<std::int64_t>(raw % (length + 1));
    }
}

void checkProperties(const MPEGHeader& m, ByteView file, std::int64_t start, bool found) {
    const std::string where = "start " + std::to_string(start);
    const std::int64_t at = m.HeaderLocation();
    if (found) {
        TSM_FUZZ_CHECK(at >= start - 1 && at <= start - 1 + MPEGHeader::kSearchLength,
                       where + ": header at " + std::to_string(at));
        TSM_FUZZ_CHECK(at >= 0 && static_cast<std::uint64_t>(at) + 4 <= file.size(),
                       where + ": header at " + std::to_string(at));
        const auto offset = static_cast<std::size_t>(at);
        // A free-format header is valid but for its bitrate index of 0.
        const std::uint32_t h = readBigEndian32(file.subspan(offset, 4));
        TSM_FUZZ_CHECK(MPEGHeader::isValidHeader(m.FreeFormat() ? h | 0x1000u : h),
                       where + ": not a valid header: " + fuzz::hex(file.subspan(offset, 4)));
        TSM_FUZZ_CHECK(m.FreeFormat() == (((h >> 12) & 15) == 0), where + ": free format");
        TSM_FUZZ_CHECK(m.Frequency() > 0, where + ": frequency " + std::to_string(m.Frequency()));
        if (m.FreeFormat())
            TSM_FUZZ_CHECK(m.Bitrate() == -1 && m.Duration() == -1 && !m.VBR(),
                           where + ": a free-format stream with a bitrate");
        else if (!m.VBR())
            TSM_FUZZ_CHECK(m.Bitrate() > 0, where + ": bitrate");
        TSM_FUZZ_CHECK(m.Version() != "Reserved" && m.Layer() != "Reserved", where);
    }
    TSM_FUZZ_CHECK(m.Duration() >= -1, where + ": duration " + std::to_string(m.Duration()));
    TSM_FUZZ_CHECK(m.Emphasis() >= 0 && m.Emphasis() <= 3, where);
    volatile std::size_t sink =
        m.Version().size() + m.Layer().size() + m.Mode().size() + m.EmphasisText().size();
    volatile double rate = m.bitrateValue() + m.Bitrate() + m.Frequency();
    volatile bool flags = m.CRC() || m.Copyright() || m.Original() || m.VBR();
    (void)sink, (void)rate, (void)flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.reset();
    if (size < kPrefix) return 0;
    std::uint64_t raw = 0;
    std::memcpy(&raw, data + 1, sizeof raw);
    const ByteView file(data + kPrefix, size - kPrefix);
    const std::int64_t start = startFrom(data[0], raw, file.size());

    const std::filesystem::path path = box.musicFolder() / "track.mp3";
    box.writeFile(path, file);

    MPEGHeader m;
    auto found = m.LoadHeader(path, start);
    TSM_FUZZ_CHECK(found.ok(), found.error().description);
    TSM_FUZZ_CHECK(*found || m.HeaderLocation() == -1, "nothing found, yet a header location");
    TSM_FUZZ_CHECK(start >= 1 || !*found, "found from start " + std::to_string(start));
    checkProperties(m, file, start, *found);

    // A second search with the same object: from the start of the file, as for a file without an
    // ID3v2 tag; a search that finds nothing keeps the facts of the first.
    const std::int64_t before = m.HeaderLocation();
    const int bitrate = m.Bitrate();
    auto again = m.LoadHeader(path, 1);
    TSM_FUZZ_CHECK(again.ok(), again.error().description);
    if (!*again) {
        TSM_FUZZ_CHECK(m.HeaderLocation() == before && m.Bitrate() == bitrate,
                       "a failed search changed the facts");
    }
    checkProperties(m, file, *again ? 1 : start, *again ? true : *found);

    MPEGHeader none;
    TSM_FUZZ_CHECK(!none.LoadHeader(box.musicFolder() / "missing.mp3", start).ok(),
                   "a missing file");
    box.checkNoOpenFiles();
    return 0;
}
