#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v2.h"
#include "support/Mp3Builder.h"
#include "support/TestClock.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::MpegSpec;
using test::Mp3Builder;

class MPEG : public ::testing::Test {
protected:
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

TEST_F(MPEG, ShowsTheNewObjectsValuesBeforeAHeaderIsFound) {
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
    MpegSpec spec{.version = 3, .layer = 1, .bitrateIndex = 9, .frequencyIndex = 0, .mode = 1,
                  .protection = true, .copyright = true, .original = true, .emphasis = 1};
    MPEGHeader h = load(Mp3Builder().mpegFrames(spec, 4).build(), 1);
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
        MpegSpec spec{.version = r.version, .layer = r.layer, .bitrateIndex = r.bitrateIndex,
                      .frequencyIndex = r.frequencyIndex};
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
    for (std::uint32_t bad : {0xFFFB0090u, 0xFFFBF090u, 0xFFFB9C90u, 0xFFEB9090u, 0xFFF99090u,
                              0xFFFB9092u})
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
    load(Bytes{0xFF, 0xFB, 0x90, 0x00, 0}, 1, false);  // shorter than start + 5
    load(Bytes{0xFF, 0xFB, 0x90, 0x00, 0, 0}, 1, true);
    MPEGHeader h;
    EXPECT_FALSE(h.LoadHeader(dir / "missing.mp3", 1).ok());
}

TEST_F(MPEG, StartsInsideATagAndRunsOverItsPadding) {
    const Bytes frames = Mp3Builder().mpegFrames(MpegSpec{}, 3).build();
    Bytes file = Mp3Builder().id3v2(3, {test::frame3("TIT2", test::text0("Song"))}, 99).build();
    const std::size_t tagSize = file.size() - 10;
    file.resize(file.size() + 99, 0);  // padding outside the tag, as earlier versions wrote
    append(file, frames);
    MPEGHeader h = load(file, static_cast<std::int64_t>(tagSize) - 1);
    EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(file.size() - frames.size()));
}

TEST_F(MPEG, CbrDurationFromTheStreamLength) {
    // B = L - P - 1 = 4000000 bytes at 128 kbit/s: 250 s.
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 1).build();
    file.resize(4000002, 0);
    MPEGHeader h = load(file, 1);
    EXPECT_EQ(h.Bitrate(), 128);
    EXPECT_EQ(h.Duration(), 250);
}

TEST_F(MPEG, XingAndVbriHeaders) {
    struct Row {
        const char* name;
        MpegSpec spec;
        std::uint32_t flags, frames, bytes;
        double bitrate;
        int duration;
    };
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
        MPEGHeader h =
            load(Mp3Builder().mpegFrames(r.spec, 3, std::pair{r.frames, r.bytes}, r.flags).build(), 1);
        EXPECT_TRUE(h.VBR());
        EXPECT_DOUBLE_EQ(h.bitrateValue(), r.bitrate);
        EXPECT_EQ(h.Bitrate(), static_cast<int>(std::floor(r.bitrate)));
        EXPECT_EQ(h.Duration(), r.duration);
    }
    // A Xing frame count without the byte count keeps B from the file length.
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{1000u, 0u}, 1).build();
    file.resize(418002 + 0, 0);
    MPEGHeader h = load(file, 1);
    EXPECT_DOUBLE_EQ(h.bitrateValue(), 44100.0 * (418000.0 / 1000) / 144000);

    MPEGHeader v = load(Mp3Builder().vbriFrame(MpegSpec{}, 5000000, 10000).mpegFrames(MpegSpec{}, 2).build(), 1);
    EXPECT_TRUE(v.VBR());
    EXPECT_EQ(v.Bitrate(), 153);
    EXPECT_EQ(v.Duration(), 261);
}

TEST_F(MPEG, XingFieldsPastTheEndOfTheFileAreNotRead) {
    // "Xing" at offset 36 is looked at only when the file runs past its byte count's first byte;
    // a byte count that the file cuts off is not read, and B stays L - P - 1.
    Bytes file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{10000u, 5000000u}).build();
    file.resize(46);
    EXPECT_FALSE(load(file, 1).VBR());
    file = Mp3Builder().mpegFrames(MpegSpec{}, 1, std::pair{10000u, 5000000u}).build();
    file.resize(50);
    MPEGHeader h = load(file, 1);
    EXPECT_TRUE(h.VBR());
    EXPECT_DOUBLE_EQ(h.bitrateValue(), 44100.0 * (48.0 / 10000) / 144000);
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
        for (bool changed : {false, true}) {
            clsID3v2 tag;
            ASSERT_TRUE(tag.set_FileName(path).ok());
            const auto at = static_cast<std::streamoff>(tag.streamSearchStart() - 1 + rows[i].gap);
            if (changed) {  // another program makes it 48 kHz, the size kept
                std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                out.seekp(at + 2);
                out.put(static_cast<char>(0x94));
                out.close();
            }
            MPEGHeader h;
            auto found = h.LoadHeader(path, tag.streamSearchStart());
            ASSERT_TRUE(found.ok());
            EXPECT_TRUE(*found);
            EXPECT_EQ(h.HeaderLocation(), at);
            EXPECT_EQ(h.Frequency(), changed ? 48000 : 44100);
            EXPECT_TRUE(h.VBR());
            EXPECT_EQ(h.Duration(), changed ? 240 : 261);
        }
    }
}

}  // namespace
}  // namespace tsm
