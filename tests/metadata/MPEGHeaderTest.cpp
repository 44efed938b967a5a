/*
 * Tests the search for the first MPEG audio frame of a file and the bitrate and duration worked
 * out from it. The tests build files from frames, tags and junk, write them to a temporary
 * directory and pass them to MPEGHeader with a start counted from 1, mostly through the fixture's
 * load(). They go from the fields of one header to how the next frame confirms it, where a stream
 * may end, free format, and streams whose bitrate changes. The last two read a tag with clsID3v2
 * first, so that the search can use the bytes read with it, and check that the result is what the
 * file itself gives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "base/FileSystem.h"
#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v2.h"
#include "support/Mp3Builder.h"
#include "support/TestClock.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesOf;
using test::Mp3Builder;
using test::mpegHeaderBytes;
using test::MpegSpec;

class MPEG : public ::testing::Test {
protected:
    // Writes the bytes over the same a.mp3 on each call and returns the header for further checks.
    // A search that finds nothing is not an error: the result is still ok and holds false, so both
    // are checked, and the value is looked at only if the call succeeded.
    MPEGHeader load(const Bytes& bytes, std::int64_t start, bool expectFound = true) {
        test::writeFile(dir / "a.mp3", bytes);
        MPEGHeader h;
        auto found = h.LoadHeader(dir / "a.mp3", start);
        EXPECT_TRUE(found.ok());
        EXPECT_EQ(found.ok() && *found, expectFound);
        return h;
    }
    test::TempDir dir;
};

// These are the values of a header whose bits are all zero: version code 0 is MPEG 2.5, layer code
// 0 is reserved, and frequency index 0 of that version is 11025 Hz. CRC is true because a cleared
// protection bit means that a checksum is present.
TEST_F(MPEG, ShowsTheNewObjectsValuesBeforeAHeaderIsFound) {
    // The filler has no 0xFF byte and is longer than the stretch that is searched, so the search
    // runs to its limit without a candidate.
    MPEGHeader h = load(Bytes(20000, 0x11), 1, false);
    EXPECT_EQ(h.HeaderLocation(), -1);
    EXPECT_EQ(h.Version(), "MPEG Version 2.5");
    EXPECT_EQ(h.Layer(), "Reserved");
    EXPECT_EQ(h.Mode(), "Stereo");
    EXPECT_EQ(h.Bitrate(), 0);
    EXPECT_EQ(h.Frequency(), 11025);
    EXPECT_EQ(h.Duration(), 0);
    EXPECT_TRUE(h.CRC());
    EXPECT_FALSE(h.Copyright());
    EXPECT_FALSE(h.Original());
    EXPECT_FALSE(h.VBR());
}

TEST_F(MPEG, FindsAHeaderAtTheStartAndReadsItsFields) {
    // The numbers are the raw codes of the header, not the names: version 3 is MPEG 1, layer 1 is
    // Layer III, bitrate index 9 is 128 kbit/s there, and mode 1 is joint stereo.
    MpegSpec spec{.version = 3,
                  .layer = 1,
                  .bitrateIndex = 9,
                  .frequencyIndex = 0,
                  .mode = 1,
                  .protection = true,
                  .copyright = true,
                  .original = true,
                  .emphasis = 1};
    MPEGHeader h = load(Mp3Builder().mpegFrames(spec, 4).build(), 1);
    // The location is an offset counted from 0, while the start passed to the search counts from
    // 1, so a header at the very start has start 1 and location 0.
    EXPECT_EQ(h.HeaderLocation(), 0);
    EXPECT_EQ(h.Version(), "MPEG Version 1");
    EXPECT_EQ(h.Layer(), "Layer III");
    EXPECT_EQ(h.Mode(), "Joint Stereo");
    EXPECT_EQ(h.Bitrate(), 128);
    EXPECT_EQ(h.Frequency(), 44100);
    EXPECT_TRUE(h.CRC());
    EXPECT_TRUE(h.Copyright());
    EXPECT_TRUE(h.Original());
    EXPECT_FALSE(h.VBR());
    EXPECT_EQ(h.Emphasis(), 1);
}

TEST_F(MPEG, BitrateAndFrequencyTables) {
    struct Row {
        int version, layer, bitrateIndex, frequencyIndex, bitrate, frequency;
        const char* versionText;
        const char* layerText;
    };
    const Row rows[] = {
        {3, 3, 1, 0, 32, 44100, "MPEG Version 1", "Layer I"},
        {3, 3, 14, 1, 448, 48000, "MPEG Version 1", "Layer I"},
        {3, 2, 14, 2, 384, 32000, "MPEG Version 1", "Layer II"},
        {3, 1, 14, 0, 320, 44100, "MPEG Version 1", "Layer III"},
        {3, 1, 5, 0, 64, 44100, "MPEG Version 1", "Layer III"},
        {2, 3, 14, 0, 256, 22050, "MPEG Version 2", "Layer I"},
        {2, 2, 14, 1, 160, 24000, "MPEG Version 2", "Layer II"},
        {2, 1, 1, 2, 8, 16000, "MPEG Version 2", "Layer III"},
        {0, 1, 8, 0, 64, 11025, "MPEG Version 2.5", "Layer III"},
        {0, 1, 8, 2, 64, 8000, "MPEG Version 2.5", "Layer III"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << "/" << r.layer << "/" << r.bitrateIndex);
        MpegSpec spec{.version = r.version,
                      .layer = r.layer,
                      .bitrateIndex = r.bitrateIndex,
                      .frequencyIndex = r.frequencyIndex};
        // Two frames are built so that the second confirms the first where the first one ends.
        MPEGHeader h = load(Mp3Builder().mpegFrames(spec, 2).build(), 1);
        EXPECT_EQ(h.Bitrate(), r.bitrate);
        EXPECT_EQ(h.Frequency(), r.frequency);
        EXPECT_EQ(h.Version(), r.versionText);
        EXPECT_EQ(h.Layer(), r.layerText);
    }
}

TEST_F(MPEG, SkipsInvalidHeaders) {
    // Free format, bitrate 15, reserved frequency, reserved version, reserved layer, reserved
    // emphasis: each is passed over and the valid header after them is found.
    Bytes junk;
    // Each word is the valid header 0xFFFB9090 with one field altered, so each is turned down for
    // its own reason. Together they take 24 bytes, which is where the real stream starts.
    for (std::uint32_t bad :
         {0xFFFB0090u, 0xFFFBF090u, 0xFFFB9C90u, 0xFFEB9090u, 0xFFF99090u, 0xFFFB9092u})
        appendBigEndian32(junk, bad);
    MPEGHeader h = load(Mp3Builder().raw(junk).mpegFrames(MpegSpec{}, 2).build(), 1);
    EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(junk.size()));
}

TEST_F(MPEG, SearchesTenThousandPositionsFromTheStart) {
    const Bytes frames = Mp3Builder().mpegFrames(MpegSpec{}, 2).build();
    for (std::int64_t start : {1, 50}) {
        SCOPED_TRACE(start);
        // A header at position start + 10000 is found, one at start + 10001 is not.
        Bytes at = Bytes(static_cast<std::size_t>(start - 1 + 10000), 0);
        append(at, frames);
        EXPECT_EQ(load(at, start).HeaderLocation(), start - 1 + 10000);
        Bytes past = Bytes(static_cast<std::size_t>(start - 1 + 10001), 0);
        append(past, frames);
        load(past, start, false);
    }
}

TEST_F(MPEG, StartsBelowOneOrPastTheEndFindNothing) {
    const Bytes frames = Mp3Builder().mpegFrames(MpegSpec{}, 2).build();
    load(frames, 0, false);
    load(frames, -5, false);
    load(frames, static_cast<std::int64_t>(frames.size()), false);
    // A start of 1 needs at least 6 bytes. These 5 hold a complete header and are still not
    // searched; with one byte more, the next line finds it, as a frame cut off by the end of the
    // file.
    load(Bytes{0xFF, 0xFB, 0x90, 0x00, 0}, 1, false);  // shorter than start + 5
    load(Bytes{0xFF, 0xFB, 0x90, 0x00, 0, 0}, 1, true);
    MPEGHeader h;
    // A file that cannot be opened is a failed result, unlike a search without a find, which
    // succeeds with false.
    EXPECT_FALSE(h.LoadHeader(dir / "missing.mp3", 1).ok());
}

TEST_F(MPEG, StartsInsideATagAndRunsOverItsPadding) {
    const Bytes frames = Mp3Builder().mpegFrames(MpegSpec{}, 3).build();
    Bytes file = Mp3Builder().id3v2(3, {test::frame3("TIT2", test::text0("Song"))}, 99).build();
    // The tag's size without its 10-byte header, as the header itself states it.
    const std::size_t tagSize = file.size() - 10;
    file.resize(file.size() + 99, 0);  // padding outside the tag, as earlier versions wrote
    append(file, frames);
    // This start lies 12 bytes before the end of the tag, inside its padding. The search has to
    // run over those zeros and the 99 after the tag before it meets the first frame.
    MPEGHeader h = load(file, static_cast<std::int64_t>(tagSize) - 1);
    EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(file.size() - frames.size()));
}

TEST_F(MPEG, CbrDurationFromTheStreamLength) {
    // B = L - P - 1 = 4000000 bytes at 128 kbit/s: 250 s (frames of 417 bytes, then zeros).
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 9592).build();
    // The frames take 9592 * 417 = 3999864 bytes, and zeros fill the rest. With L = 4000002 and P
    // = 1, B is exactly 4000000, and 4000000 * 8 / 128000 = 250. The duration is cut to whole
    // seconds, so counting one byte less would give 249.
    file.resize(4000002, 0);
    MPEGHeader h = load(file, 1);
    EXPECT_EQ(h.Bitrate(), 128);
    EXPECT_EQ(h.Duration(), 250);
}

TEST_F(MPEG, XingAndVbriHeaders) {
    struct Row {
        const char* name;
        MpegSpec spec;
        // Bit 1 of the flags says that the frame count is present, bit 2 that the byte count is. A
        // row with flags 2 passes a frame count that the header does not announce.
        std::uint32_t flags, frames, bytes;
        double bitrate;
        int duration;
    };
    // For MPEG 1 the bitrate is 44100 * (5000000 / 10000) / 144000 = 153.125, and the duration
    // 10000 * 1152 / 44100 = 261 s. MPEG 2 has 576 samples a frame at 22050 Hz, so its duration
    // comes out the same. The mono rows matter because the Xing header stands nearer to the
    // frame's start in mono. Without a usable frame count both values are -1, for unknown.
    const Row rows[] = {
        {"MPEG-1 stereo", MpegSpec{}, 3, 10000, 5000000, 153.125, 261},
        {"MPEG-1 mono", MpegSpec{.mode = 3}, 3, 10000, 5000000, 153.125, 261},
        {"MPEG-2", MpegSpec{.version = 2, .bitrateIndex = 8}, 3, 10000, 2000000, 61.25, 261},
        {"MPEG-2 mono", MpegSpec{.version = 2, .bitrateIndex = 8, .mode = 3}, 3, 10000, 2000000,
         61.25, 261},
        {"no frame count", MpegSpec{}, 2, 10000, 5000000, -1, -1},
        {"zero frames", MpegSpec{}, 3, 0, 5000000, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MPEGHeader h = load(
            Mp3Builder().mpegFrames(r.spec, 3, std::pair{r.frames, r.bytes}, r.flags).build(), 1);
        EXPECT_TRUE(h.VBR());
        EXPECT_DOUBLE_EQ(h.bitrateValue(), r.bitrate);
        EXPECT_EQ(h.Bitrate(), static_cast<int>(std::floor(r.bitrate)));
        EXPECT_EQ(h.Duration(), r.duration);
    }
    // A Xing frame count without the byte count keeps B from the file length.
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{1000u, 0u}, 1).build();
    // Only the frame count is announced, so the bytes come from the length: 418002 - 1 - 1 =
    // 418000, or 418 for each of the 1000 frames.
    file.resize(418002 + 0, 0);
    MPEGHeader h = load(file, 1);
    EXPECT_DOUBLE_EQ(h.bitrateValue(), 44100.0 * (418000.0 / 1000) / 144000);

    // The same counts as in the first Xing row, so the same results are expected. Mind the order
    // of the arguments: bytes before frames here, frames before bytes in the pair for Xing.
    MPEGHeader v = load(
        Mp3Builder().vbriFrame(MpegSpec{}, 5000000, 10000).mpegFrames(MpegSpec{}, 2).build(), 1);
    EXPECT_TRUE(v.VBR());
    EXPECT_EQ(v.Bitrate(), 153);
    EXPECT_EQ(v.Duration(), 261);
}

TEST_F(MPEG, XingFieldsPastTheEndOfTheFileAreNotRead) {
    // "Xing" at offset 36 is looked at only when the file runs past its byte count's first byte;
    // a byte count that the file cuts off is not read, and B stays L - P - 1.
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{10000u, 5000000u}).build();
    // "Xing" is at 36, the flags at 40, the frame count at 44 and the byte count at 48. A file of
    // 46 bytes ends inside the frame count, so the header is not used at all.
    file.resize(46);
    EXPECT_FALSE(load(file, 1).VBR());
    file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{10000u, 5000000u}).build();
    // Now the frame count is whole, but two bytes of the byte count are missing. The 10000 frames
    // are used, with B = 50 - 1 - 1 = 48 in place of the 5000000 that was cut.
    file.resize(50);
    MPEGHeader h = load(file, 1);
    EXPECT_TRUE(h.VBR());
    EXPECT_DOUBLE_EQ(h.bitrateValue(), 44100.0 * (48.0 / 10000) / 144000);
}

// The left side is taken by value, so adding to a named buffer leaves that buffer as it was, and a
// chain of several parts grows one buffer from left to right.
Bytes operator+(Bytes a, ByteView b) {
    append(a, b);
    return a;
}

Bytes frames(const MpegSpec& header, int count) {
    return Mp3Builder().mpegFrames(header, count).build();
}

// APE tags store numbers with the lowest byte first, unlike the header words above, which are
// written big endian. The number 2000, which is 0x7D0, becomes D0 07 00 00.
void appendLittleEndian32(Bytes& to, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

// An APEv2 tag of one item, with its header or with the footer alone.
Bytes apeTag(bool withHeader) {
    // One item: the length of its value, which is 4 for "Song", its flags, then the key ended by a
    // zero and the value without one.
    Bytes items;
    appendLittleEndian32(items, 4);
    appendLittleEndian32(items, 0);
    append(items, bytesOf("Title\0Song"));
    auto block = [&](std::uint32_t flags) {
        Bytes b = bytesOf("APETAGEX");
        appendLittleEndian32(b, 2000);
        // The size counts the items and the 32-byte footer but not the header: 18 + 32 = 50, also
        // when the tag has a header. Finding the start of such a tag from its footer takes 32
        // bytes more.
        appendLittleEndian32(b, static_cast<std::uint32_t>(items.size() + 32));
        appendLittleEndian32(b, 1);
        appendLittleEndian32(b, flags);
        // Eight reserved bytes bring the block to its fixed 32: 8 of name, four numbers of 4
        // bytes, and these.
        b.resize(b.size() + 8, 0);
        return b;
    };
    // The top bit says that the tag has a header, and stands in both blocks. The bit 0x20000000 is
    // set in the header alone and tells it from the footer.
    const std::uint32_t hasHeader = withHeader ? 0x80000000u : 0;
    Bytes tag = withHeader ? block(hasHeader | 0x20000000u) : Bytes{};
    return tag + items + block(hasHeader);
}

Bytes lyrics3v2() {
    // Each field is a three-letter name, a length of five digits and the text: IND with 2
    // characters and LYR with the 11 of "Hello there". Changing a text means changing its length
    // too.
    const Bytes body = bytesOf(
        "LYRICSBEGININD00002"
        "11LYR00011Hello there");
    // The size counts from LYRICSBEGIN to the end of the last field, 40 here, and is written with
    // six digits as 000040. Neither the size itself nor the closing mark is counted.
    const std::string size = std::to_string(body.size());
    return body + bytesOf(std::string(6 - size.size(), '0') + size + "LYRICS200");
}

const Bytes kId3v1 = test::id3v1Record({.title = "Song"});

// A frame of 128 kbit/s with lame's Info header of these counts.
Bytes infoFrame(std::uint32_t frameCount, std::uint32_t byteCount) {
    Bytes frame = Mp3Builder().mpegFrames({}, 1, std::pair{frameCount, byteCount}).build();
    // In MPEG 1 stereo the name stands at 36, after 4 bytes of header and 32 of side information.
    // The builder wrote "Xing" there, and only the name is replaced, so the counts stay.
    std::copy_n("Info", 4, frame.begin() + 36);
    return frame;
}

// Frames of 160, 128 and 256 kbit/s in turn (522, 417 and 835 bytes).
Bytes mixedFrames(int count) {
    // With a count divisible by three the stream holds as many frames of each kind and ends with
    // one of 835 bytes. The walking test relies on both.
    Mp3Builder b;
    for (int i = 0; i < count; ++i)
        b.mpegFrames({.bitrateIndex = i % 3 == 0 ? 10 : i % 3 == 1 ? 9 : 13}, 1);
    return b.build();
}

TEST_F(MPEG, TheFrameLengthLeadsToTheNextHeader) {
    // A header counts only when the next one stands where its frame ends: one byte more or less
    // and it is passed over for the next.
    struct Row {
        const char* name;
        MpegSpec header;
        std::size_t length;
    };
    const Row rows[] = {
        {"MPEG-1 Layer III 128 kbit/s", MpegSpec{}, 417},
        {"padded", MpegSpec{.padding = true}, 418},
        {"Layer III at 48 kHz", MpegSpec{.bitrateIndex = 14, .frequencyIndex = 1}, 960},
        {"Layer I, slots of 4 bytes", MpegSpec{.layer = 3, .bitrateIndex = 1}, 32},
        {"Layer I padded", MpegSpec{.layer = 3, .bitrateIndex = 1, .padding = true}, 36},
        {"Layer II at 32 kHz", MpegSpec{.layer = 2, .bitrateIndex = 14, .frequencyIndex = 2}, 1728},
        {"MPEG-2 Layer III", MpegSpec{.version = 2, .bitrateIndex = 8}, 208},
        {"MPEG-2 Layer II",
         MpegSpec{.version = 2, .layer = 2, .bitrateIndex = 14, .frequencyIndex = 1}, 960},
        {"MPEG-2 Layer I",
         MpegSpec{.version = 2, .layer = 3, .bitrateIndex = 14, .frequencyIndex = 2}, 768},
        {"MPEG-2.5 Layer III at 8 kHz",
         MpegSpec{.version = 0, .bitrateIndex = 1, .frequencyIndex = 2}, 72},
        {"MPEG-2.5 Layer II, the longest",
         MpegSpec{
             .version = 0, .layer = 2, .bitrateIndex = 14, .frequencyIndex = 2, .padding = true},
         2881},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Checks the builder against the table first. If the two disagreed, the frames below would
        // be laid out wrongly and a failure would point at the search instead.
        ASSERT_EQ(test::mpegFrameLength(r.header), r.length);
        MpegSpec plain = r.header;
        // The frames that follow are not padded, so a padded row also shows that padding may
        // differ from one frame to the next.
        plain.padding = false;
        const Bytes rest = frames(plain, 3);
        MPEGHeader h = load(frames(r.header, 1) + rest, 1);
        EXPECT_EQ(h.HeaderLocation(), 0);
        EXPECT_FALSE(h.VBR());
        for (const std::size_t wrong : {r.length - 1, r.length + 1}) {
            // A header and zeros, one byte too short or too long for the length that the header
            // implies. No header stands where this frame would end, so the first of the plain
            // frames, at offset `wrong`, has to be taken instead.
            Bytes first = mpegHeaderBytes(r.header);
            first.resize(wrong, 0);
            EXPECT_EQ(load(first + rest, 1).HeaderLocation(), static_cast<std::int64_t>(wrong));
        }
    }
}

TEST_F(MPEG, JunkAndStraySyncPatternsBeforeTheStreamArePassedOver) {
    const Bytes stream = frames(MpegSpec{}, 40);
    Bytes garbage(300, 0x11);
    // An MPEG 2.5 Layer II 8 kHz header: what junk before the audio was taken for.
    const Bytes mpeg25 =
        mpegHeaderBytes({.version = 0, .layer = 2, .bitrateIndex = 1, .frequencyIndex = 2});
    struct Row {
        const char* name;
        Bytes junk;
    };
    // A header is believed only if one of the same version, layer and sampling frequency follows.
    // The 48 kHz frame is whole and ends exactly where the stream begins, and still does not
    // count. The header with 100 bytes after it has a frame that would end at 417, which is 313
    // bytes into the stream's first frame, where no header stands.
    const Row rows[] = {
        {"a stray sync pattern in junk", garbage + mpeg25 + garbage},
        {"a header of the stream's kind followed by garbage", mpegHeaderBytes({}) + garbage},
        {"a header whose frame ends inside the stream's first frame",
         mpegHeaderBytes({}) + Bytes(100, 0x22)},
        {"a header of another sampling frequency where a frame would follow",
         frames({.frequencyIndex = 1}, 1)},
        {"a frame of another layer right before the stream",
         frames({.layer = 2, .bitrateIndex = 1}, 1)},
        {"runs of sync bytes", Bytes(50, 0xFF) + bytesOf("\xFF\xFB\xFF\xFB\xFF\xFB") + garbage},
        {"a free-format header with no next header",
         mpegHeaderBytes({.bitrateIndex = 0}) + garbage},
        {"zeros", Bytes(5000, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes file = r.junk + stream;
        MPEGHeader h = load(file, 1);
        EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(r.junk.size()));
        EXPECT_EQ(h.Version(), "MPEG Version 1");
        EXPECT_EQ(h.Layer(), "Layer III");
        EXPECT_EQ(h.Frequency(), 44100);
        EXPECT_EQ(h.Bitrate(), 128);
        EXPECT_FALSE(h.VBR());
        // B = L - P - 1 bytes at 128 kbit/s.
        const double seconds = (static_cast<double>(file.size() - r.junk.size()) - 2) * 8 / 128000;
        EXPECT_EQ(h.Duration(), static_cast<int>(seconds));
    }
    // The stream's first frame is what counts, not where the search would find one later.
    MPEGHeader late = load(garbage + stream, 150);
    EXPECT_EQ(late.HeaderLocation(), static_cast<std::int64_t>(garbage.size()));
}

TEST_F(MPEG, AFrameThatReachesTheEndOfTheStreamNeedsNoNextHeader) {
    struct Row {
        const char* name;
        Bytes after;  // the bytes after one frame
        bool found;
    };
    // The older Lyrics3 form has no size, only its opening and closing words, so its start must be
    // looked for.
    Bytes lyrics3v1 = bytesOf("LYRICSBEGINHello there, lyrics of old. LYRICSEND");
    // The tags may stand in a row at the end of the file, and the frame must end exactly where the
    // first of them begins. A single stray byte is enough to make the lone frame doubtful, and an
    // ID3v1 record does not excuse garbage in front of it.
    const Row rows[] = {
        {"the end of the file", {}, true},
        {"an ID3v1 record", kId3v1, true},
        {"an APEv2 tag with its header", apeTag(true), true},
        {"an APEv2 tag without a header, then ID3v1", apeTag(false) + kId3v1, true},
        {"a Lyrics3 v2 tag and ID3v1", lyrics3v2() + kId3v1, true},
        {"a Lyrics3 v1 tag and ID3v1", lyrics3v1 + kId3v1, true},
        {"APEv2, Lyrics3 and ID3v1", apeTag(true) + lyrics3v2() + kId3v1, true},
        {"one stray byte", Bytes{0}, false},
        {"garbage", Bytes(200, 0x11), false},
        {"garbage, then ID3v1", Bytes(200, 0x11) + kId3v1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MPEGHeader h = load(frames({}, 1) + r.after, 1, r.found);
        // load() has already checked whether a header was found; the location says something only
        // if it was.
        if (r.found) {
            EXPECT_EQ(h.HeaderLocation(), 0);
        }
    }
    // A frame that the end of the file cuts short.
    Bytes cut = frames({}, 1);
    // Keeps 300 of the frame's 417 bytes. No next header can be looked for past the end of the
    // file, so the frame is accepted, at the start as well as after junk.
    cut.resize(300);
    EXPECT_EQ(load(cut, 1).HeaderLocation(), 0);
    EXPECT_EQ(load(Bytes(100, 0x11) + cut, 1).HeaderLocation(), 100);
}

TEST_F(MPEG, AFreeFormatStreamHasNoKnownBitrate) {
    // Bitrate index 0 gives no rate from which to work out the frame's length. The search has to
    // learn it from the distance to the next matching header, here 1200 bytes.
    const MpegSpec free{.bitrateIndex = 0, .freeLength = 1200};
    struct Row {
        const char* name;
        Bytes junk;
        Bytes stream;
    };
    // The third row lays out its first frame by hand: 4 + 600 + 417 + 179 = 1200 bytes, with a
    // whole 128 kbit/s frame inside it, so that the next free-format header still stands at 1200.
    const Row rows[] = {
        {"at the start", {}, frames(free, 4)},
        {"after junk", Bytes(300, 0x11), frames(free, 4)},
        // A header with a bitrate later on is no reason to pass over the first frame.
        {"with a standard header in its first frame",
         {},
         mpegHeaderBytes(free) + Bytes(600, 0) + frames({}, 1) + Bytes(596 - 417, 0) +
             frames(free, 3)},
        {"MPEG-2 Layer II",
         {},
         frames({.version = 2, .layer = 2, .bitrateIndex = 0, .freeLength = 2880}, 3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MPEGHeader h = load(r.junk + r.stream, 1);
        EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(r.junk.size()));
        EXPECT_TRUE(h.FreeFormat());
        // -1 means unknown, as for a Xing header without a frame count. The duration depends on
        // the bitrate and is unknown with it.
        EXPECT_EQ(h.Bitrate(), -1);
        EXPECT_EQ(h.Duration(), -1);
        EXPECT_FALSE(h.VBR());
    }
    // A lone free-format header is not a stream: the one after it is.
    MPEGHeader h = load(mpegHeaderBytes(free) + Bytes(100, 0x11) + frames({}, 3), 1);
    // The lone header takes 4 bytes and the filler 100, so the first standard frame is at 104.
    EXPECT_EQ(h.HeaderLocation(), 104);
    EXPECT_FALSE(h.FreeFormat());
    EXPECT_EQ(h.Bitrate(), 128);
}

TEST_F(MPEG, FramesOfChangingBitratesWithoutAVbrHeaderAreWalked) {
    const MpegSpec b128{}, b320{.bitrateIndex = 14};
    struct Row {
        const char* name;
        Bytes stream;  // frames, then anything after them
        // What the walk should count: whole frames and their bytes, without whatever follows the
        // stream.
        std::int64_t frames, bytes;
    };
    const Bytes vbr = mixedFrames(300);
    // A hundred frames each of 522, 417 and 835 bytes, 177400 in all.
    const std::int64_t vbrBytes = 100 * (522 + 417 + 835);
    // Constant at the start and at the end; only a point through the file sees the change.
    const Bytes middle = frames(b128, 200) + frames(b320, 200) + frames(b128, 200);
    // The walk stops at the first place where no frame follows, so junk or tags behind the stream
    // add nothing. Cutting 100 bytes off the end loses the whole last frame of 835 bytes, and
    // leaves 299. An Info header without counts says nothing about the stream, but its own frame
    // is walked like the others, which makes 601.
    const Row rows[] = {
        {"bitrates changing at the start", vbr, 300, vbrBytes},
        {"then ID3v1", vbr + kId3v1, 300, vbrBytes},
        {"then an APEv2 tag and ID3v1", vbr + apeTag(true) + kId3v1, 300, vbrBytes},
        {"then a Lyrics3 tag", vbr + lyrics3v2() + kId3v1, 300, vbrBytes},
        {"then junk", vbr + Bytes(3000, 0x11), 300, vbrBytes},
        {"then zeros", vbr + Bytes(3000, 0), 300, vbrBytes},
        {"a frame cut short at the end", Bytes(vbr.begin(), vbr.end() - 100), 299, vbrBytes - 835},
        {"junk in the middle ends the walk", mixedFrames(30) + Bytes(500, 0x11) + vbr, 30,
         10 * (522 + 417 + 835)},
        {"a change in the middle only", middle, 600, 400 * 417 + 200 * 1044},
        {"an Info header without counts", infoFrame(0, 0) + middle, 601, 401 * 417 + 200 * 1044},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MPEGHeader h = load(r.stream, 1);
        EXPECT_EQ(h.HeaderLocation(), 0);
        EXPECT_TRUE(h.VBR());
        // Each MPEG 1 Layer III frame holds 1152 samples, so the time comes from the number of
        // frames and not from the file's length: 300 * 1152 / 44100 gives 7 s with or without 3000
        // bytes of junk.
        const double seconds = static_cast<double>(r.frames) * 1152 / 44100;
        EXPECT_EQ(h.Duration(), static_cast<int>(seconds));
        EXPECT_DOUBLE_EQ(
            h.bitrateValue(),
            44100.0 * (static_cast<double>(r.bytes) / static_cast<double>(r.frames)) / 144000);
    }
    // MPEG-2 at 22.05 kHz: 576 samples a frame.
    Mp3Builder two;
    // Alternates 80 and 64 kbit/s, a mean of 72. The tolerance below is needed because frame
    // lengths are rounded down: 261 and 208 bytes give about 71.8.
    for (int i = 0; i < 200; ++i) two.mpegFrames({.version = 2, .bitrateIndex = i % 2 ? 8 : 9}, 1);
    MPEGHeader h = load(two.build(), 1);
    EXPECT_TRUE(h.VBR());
    EXPECT_EQ(h.Duration(), static_cast<int>(200.0 * 576 / 22050));
    EXPECT_NEAR(h.bitrateValue(), 72, 0.5);
}

TEST_F(MPEG, FramesOfOneBitrateKeepTheArithmeticOfAConstantBitrate) {
    // Padding changes the frames' lengths, not their bitrate.
    Mp3Builder padded;
    // 49 of 50 frames are padded, which keeps the mean length near the 417.96 bytes that 128
    // kbit/s needs at 44100 Hz. Lengths of 417 and 418 must not be taken for a change of bitrate.
    for (int i = 0; i < 2000; ++i) padded.mpegFrames({.padding = i % 50 != 0}, 1);
    struct Row {
        const char* name;
        Bytes file;
    };
    // The 320 kbit/s frames in the third row come after 1000 zeros, so they are no longer part of
    // the stream. In the last row they do belong to it, but the Info header's counts give 417
    // bytes a frame, about 128 kbit/s, and settle the matter first.
    const Row rows[] = {
        {"one bitrate", frames({}, 2000)},
        {"padded frames", padded.build()},
        {"a frame of another bitrate in junk after the stream",
         frames({}, 2000) + Bytes(1000, 0) + frames({.bitrateIndex = 14}, 3) + kId3v1},
        // An Info header whose counts fit the bitrate is taken at its word: no look further.
        {"an Info header",
         infoFrame(2001, 2001 * 417) + frames({}, 1000) + frames({.bitrateIndex = 14}, 1000)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MPEGHeader h = load(r.file, 1);
        EXPECT_FALSE(h.VBR());
        EXPECT_EQ(h.Bitrate(), 128);
        // The length of the whole file counts, junk and tags after the stream included, and the 2
        // is P + 1 for a stream at the start. The Info row is held to the same sum, not to its
        // frame count.
        EXPECT_EQ(h.Duration(),
                  static_cast<int>((static_cast<double>(r.file.size()) - 2) * 8 / 128000));
    }
}

// After a tag read, the search takes the bytes read with the tag where they reach, and reads the
// file where they do not (a stream further on, the VBR fields of a frame at their end) or where
// the file changed since (other than at once after the tag's read).
TEST_F(MPEG, TheBytesReadWithTheTagGiveWhatTheFileGives) {
    const std::string large(9000, 'x');  // a tag larger than the first read
    struct Row {
        const char* name;
        std::string title;
        std::size_t gap;  // bytes between the tag and the first frame
    };
    const Row rows[] = {
        {"a small tag", "Song", 100},
        {"after a large tag", large, 40},
        {"VBR fields past the bytes read", large, 480},
        {"a stream past the bytes read", large, 2000},
    };
    auto build = [](const Row& r) {
        return Mp3Builder()
            .id3v2(3, {test::frame3("TIT2", test::text0(r.title))})
            .raw(Bytes(r.gap, 0))
            .mpegFrames(MpegSpec{}, 3, std::pair{10000u, 5000000u}, 3)
            .build();
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        test::writeFile(dir / (std::to_string(i) + ".mp3"), build(rows[i]));
    // Only files that have settled are read from kept bytes.
    test::TestClock clock;
    clock.settleFiles();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::filesystem::path path = dir / (std::to_string(i) + ".mp3");
        // The unchanged pass has to come first, since the other one alters the file for good. Both
        // passes read the tag again.
        for (bool changed : {false, true}) {
            clsID3v2 tag;
            ASSERT_TRUE(tag.set_FileName(path).ok());
            // Turns the start, counted from 1, into an offset and adds the gap, which gives the
            // place of the first frame.
            const auto at = static_cast<std::streamoff>(tag.streamSearchStart() - 1 + rows[i].gap);
            if (changed) {  // another program makes it 48 kHz, the size kept
                std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                // The third byte of the header holds the bitrate and the frequency. 0x94 keeps
                // bitrate index 9 and sets frequency index 1, 48 kHz. The edit falls between the
                // tag's read and the search, so a search that trusted the kept bytes would still
                // report 44100.
                out.seekp(at + 2);
                out.put(static_cast<char>(0x94));
                // Closing writes the buffered byte to the file, which must happen before the
                // search below opens it.
                out.close();
            }
            MPEGHeader h;
            auto found = h.LoadHeader(path, tag.streamSearchStart());
            ASSERT_TRUE(found.ok());
            EXPECT_TRUE(*found);
            EXPECT_EQ(h.HeaderLocation(), at);
            EXPECT_EQ(h.Frequency(), changed ? 48000 : 44100);
            EXPECT_TRUE(h.VBR());
            // The Xing header's 10000 frames of 1152 samples last 261 s at 44100 Hz and 240 s at
            // 48000 Hz, so the duration also shows which bytes were used.
            EXPECT_EQ(h.Duration(), changed ? 240 : 261);
        }
    }
}

// After a large tag the bytes read with it hold little of the stream: the search and the looks at
// the frames read the rest, and find what a search in the file alone finds.
TEST_F(MPEG, AfterALargeTagTheStreamIsWhatTheFileAloneGives) {
    struct Row {
        const char* name;
        Bytes stream;
    };
    // The two streams of changing bitrate must stay at the top: the last check of the loop below
    // expects VBR for the first two rows and for no other.
    const Row rows[] = {
        {"VBR without a VBR header", mixedFrames(300)},
        {"a change in the middle only",
         frames({}, 200) + frames({.bitrateIndex = 14}, 200) + frames({}, 200)},
        {"junk before the stream",
         Bytes(700, 0x11) + mpegHeaderBytes({}) + Bytes(200, 0) + frames({}, 50)},
        {"CBR at 320 kbit/s", frames({.bitrateIndex = 14}, 500)},
        {"free format", frames({.bitrateIndex = 0, .freeLength = 1500}, 5)},
        {"one frame", frames({}, 1) + kId3v1},
    };
    const std::string large(9000, 'x');
    // All files are written before the wait, so that one pause serves them all.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        test::writeFile(dir / (std::to_string(i) + ".mp3"),
                        Mp3Builder().id3v2(3, {test::frame3("TIT2", test::text0(large))}).build() +
                            rows[i].stream);
    }
    // Only files that have settled are read from kept bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::filesystem::path path = dir / (std::to_string(i) + ".mp3");
        clsID3v2 tag;
        ASSERT_TRUE(tag.set_FileName(path).ok());
        MPEGHeader kept;
        // This search follows the tag's read and may use the bytes kept from it. It is compared
        // with a second one that is given an open file and its size and so does not go through the
        // path.
        auto found = kept.LoadHeader(path, tag.streamSearchStart());
        ASSERT_TRUE(found.ok() && *found);

        FileSystem& fs = fileSystem();
        auto opened = fs.openRead(path);
        ASSERT_TRUE(opened.ok());
        // Closes the file at the end of each round, also when an ASSERT leaves the test early.
        ScopedFile file(*opened);
        MPEGHeader alone;
        found = alone.loadFrom(fs, file.get(), std::filesystem::file_size(path),
                               tag.streamSearchStart());
        ASSERT_TRUE(found.ok() && *found);
        EXPECT_EQ(kept.HeaderLocation(), alone.HeaderLocation());
        EXPECT_EQ(kept.VBR(), alone.VBR());
        EXPECT_EQ(kept.FreeFormat(), alone.FreeFormat());
        // Compared exactly and not within a tolerance: both ways must count the same frames and
        // bytes, so the same arithmetic has to give the same number.
        EXPECT_EQ(kept.bitrateValue(), alone.bitrateValue());
        EXPECT_EQ(kept.Duration(), alone.Duration());
        EXPECT_EQ(kept.VBR(), i < 2);
    }
}

}  // namespace
}  // namespace tsm
