/*
 * Assembles MP3 files in memory, byte by byte, for tests that need exact tags and frames. The free
 * functions each return one finished piece (a text payload, a tag frame, an MPEG header, an ID3v1
 * record), and the builder's methods append such pieces to a single buffer in call order. That
 * order is the file's layout, so an ID3v2 tag has to be added first and an ID3v1 record last to
 * sit where readers look for them. Sizes are computed from the given payloads, but field values go
 * in unchecked, which also lets a test build odd files.
 */
#include "Mp3Builder.h"

#include <algorithm>
#include <fstream>

#include "base/Unicode.h"
#include "metadata/Id3v2Format.h"

namespace tsm::test {

namespace {

// In kbit/s, by the column that mpegFrameLength picks and the header's bitrate index. Index 0 is
// free format, whose length comes from freeLength instead.
constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// In Hz, by the header's version bits; row 1 is the reserved version, and its zeros must not reach
// the division in mpegFrameLength.
constexpr int kFrequencies[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// `size` arrives already encoded, as its encoding is all that differs between the callers. It
// counts the payload without these 10 header bytes.
Bytes frameWithSize(std::string_view id, ByteView payload, std::uint16_t flags, Bytes size) {
    Bytes out;
    append(out, id);
    append(out, size);
    out.push_back(static_cast<std::uint8_t>(flags >> 8));
    out.push_back(static_cast<std::uint8_t>(flags));
    append(out, payload);
    return out;
}

}  // namespace

// Fields are shifted without masking, so a value too wide for its field spills into the next. The
// protection bit is inverted: 0 announces a CRC. A default MpegSpec gives 0xFFFB9000.
std::uint32_t mpegHeaderValue(const MpegSpec& s) {
    return 0xFFE00000u | (std::uint32_t(s.version) << 19) | (std::uint32_t(s.layer) << 17) |
           (std::uint32_t(s.protection ? 0 : 1) << 16) | (std::uint32_t(s.bitrateIndex) << 12) |
           (std::uint32_t(s.frequencyIndex) << 10) | (std::uint32_t(s.padding) << 9) |
           (std::uint32_t(s.mode) << 6) | (std::uint32_t(s.copyright) << 3) |
           (std::uint32_t(s.original) << 2) | std::uint32_t(s.emphasis);
}

Bytes mpegHeaderBytes(const MpegSpec& spec) {
    Bytes out;
    appendBigEndian32(out, mpegHeaderValue(spec));
    return out;
}

std::size_t mpegFrameLength(const MpegSpec& s) {
    // Header included, so at least 4, or the resize in mpegFrames cuts the header off.
    if (s.bitrateIndex == 0) return s.freeLength;
    const int column = s.version == 3 ? (s.layer == 3   ? 0
                                         : s.layer == 2 ? 1
                                                        : 2)
                                      : (s.layer == 3 ? 3 : 4);
    const int bitrate = kBitrates[column][s.bitrateIndex] * 1000;
    const int frequency = kFrequencies[s.version][s.frequencyIndex];
    const int padding = s.padding ? 1 : 0;
    if (s.layer == 3) {
        const int slots = 12 * bitrate / frequency + padding;  // Layer I: slots of 4 bytes
        return static_cast<std::size_t>(slots) * 4;
    }
    // Layer III of MPEG 2 and 2.5 holds half the samples, hence 72. The division rounds down: 144
    // * 128000 / 44100 gives 417 bytes, 418 with padding.
    const int coefficient = s.layer == 1 && s.version != 3 ? 72 : 144;
    const int bytes = coefficient * bitrate / frequency + padding;
    return static_cast<std::size_t>(bytes);
}

Bytes id3v1Record(const V1& v) {
    // Blanks first, so that a short field stays padded; put cuts a long one at its width.
    Bytes r(128, ' ');
    std::copy_n("TAG", 3, r.begin());
    auto put = [&r](std::size_t at, std::size_t width, const std::string& s) {
        std::copy_n(s.begin(), std::min(width, s.size()),
                    r.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(3, 30, v.title);
    put(33, 30, v.artist);
    put(63, 30, v.album);
    put(93, 4, v.year);
    if (v.track >= 0) {
        put(97, 28, v.comment);
        // The zero before the track number is what marks ID3v1.1, so the comment stops at 28
        // bytes.
        r[125] = 0;
        r[126] = static_cast<std::uint8_t>(v.track);
    } else {
        put(97, 30, v.comment);
    }
    r[127] = static_cast<std::uint8_t>(v.genre);
    return r;
}

// Version 2 frames have a 6-byte header: a three-letter id and a 24-bit size, with no flags.
Bytes frame2(std::string_view id, ByteView payload) {
    Bytes out;
    append(out, id);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 16));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    append(out, payload);
    return out;
}

Bytes frame3(std::string_view id, ByteView payload, std::uint16_t flags) {
    Bytes size;
    appendBigEndian32(size, static_cast<std::uint32_t>(payload.size()));
    return frameWithSize(id, payload, flags, size);
}

// Seven bits per size byte: 200 payload bytes are written as 00 00 01 48, where frame3 writes 00
// 00 00 C8.
Bytes frame4(std::string_view id, ByteView payload, std::uint16_t flags) {
    return frameWithSize(id, payload, flags,
                         id3v2::encodeSize7(static_cast<std::uint32_t>(payload.size())));
}

// Differs from frame3 only from 128 payload bytes on; below that both encodings give the same
// bytes.
Bytes frame3SevenBit(std::string_view id, ByteView payload) {
    return frameWithSize(id, payload, 0,
                         id3v2::encodeSize7(static_cast<std::uint32_t>(payload.size())));
}

Bytes text0(std::string_view bytes) {
    Bytes p{0};
    append(p, bytes);
    return p;
}

Bytes textUtf16(std::string_view utf8) {
    Bytes p{1};
    append(p, unicode::encodeUtf16WithBom(utf8));
    return p;
}

Bytes textUtf8(std::string_view utf8) {
    Bytes p{3};
    append(p, utf8);
    return p;
}

// `size` leaves out these 10 bytes.
Bytes tagHeader(int major, std::uint32_t size, std::uint8_t flags) {
    Bytes h;
    append(h, "ID3");
    h.push_back(static_cast<std::uint8_t>(major));
    h.push_back(0);
    h.push_back(flags);
    append(h, id3v2::encodeSize7(size));
    return h;
}

Mp3Builder& Mp3Builder::id3v2(int major, const std::vector<Bytes>& frames, std::size_t padding,
                              std::uint8_t flags) {
    Bytes body;
    for (const Bytes& f : frames) append(body, f);
    body.resize(body.size() + padding, 0);
    append(m_bytes, tagHeader(major, static_cast<std::uint32_t>(body.size()), flags));
    append(m_bytes, body);
    return *this;
}

Mp3Builder& Mp3Builder::raw(ByteView bytes) {
    append(m_bytes, bytes);
    return *this;
}

Mp3Builder& Mp3Builder::zeros(std::size_t count) {
    m_bytes.resize(m_bytes.size() + count, 0);
    return *this;
}

Mp3Builder& Mp3Builder::mpegFrames(const MpegSpec& spec, int count,
                                   std::optional<std::pair<std::uint32_t, std::uint32_t>> xing,
                                   std::uint32_t xingFlags) {
    const std::size_t length = mpegFrameLength(spec);
    for (int i = 0; i < count; ++i) {
        Bytes frame = mpegHeaderBytes(spec);
        frame.resize(length, 0);
        if (i == 0 && xing) {
            const bool mono = spec.mode == 3;
            // Past the 4-byte header and the Layer III side information, which is 32 bytes for
            // MPEG 1 stereo (4 + 32 = 36) and shorter for mono or lower versions. The frame must
            // have room for the 16 bytes copied there.
            const std::size_t at = spec.version == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
            Bytes x;
            append(x, "Xing");
            appendBigEndian32(x, xingFlags);
            appendBigEndian32(x, xing->first);
            appendBigEndian32(x, xing->second);
            std::copy(x.begin(), x.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
        }
        append(m_bytes, frame);
    }
    return *this;
}

// The block sits at 36 whatever the version and mode, and needs a frame of at least 54 bytes. The
// byte count comes before the frame count, the reverse of Xing.
Mp3Builder& Mp3Builder::vbriFrame(const MpegSpec& spec, std::uint32_t bytes, std::uint32_t frames) {
    Bytes frame = mpegHeaderBytes(spec);
    frame.resize(mpegFrameLength(spec), 0);
    Bytes v;
    append(v, "VBRI");
    v.insert(v.end(), {0, 1, 0, 0, 0, 75});
    appendBigEndian32(v, bytes);
    appendBigEndian32(v, frames);
    std::copy(v.begin(), v.end(), frame.begin() + 36);
    append(m_bytes, frame);
    return *this;
}

Mp3Builder& Mp3Builder::id3v1(const V1& v) {
    append(m_bytes, id3v1Record(v));
    return *this;
}

void Mp3Builder::writeTo(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_bytes.data()),
              static_cast<std::streamsize>(m_bytes.size()));
}

}  // namespace tsm::test
