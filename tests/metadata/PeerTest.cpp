// Real audio: MP3 files made by lame at every sampling frequency of MPEG 1, 2 and 2.5, in every
// channel mode, CBR and VBR, read by MPEGHeader against what lame was asked and what mp3info
// reads, before and after we tag them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "PeerSupport.h"
#include "support/TestSupport.h"

namespace tsm::test::peers {
namespace {

namespace fs = std::filesystem;

// Checks MPEGHeader on real lame output against the options given to lame and the readings of
// mp3info and, where it applies, mutagen. One parametrised test looks at short files before and
// after tagging, when the first frame has moved behind a large tag. Two further tests use longer
// streams, plain and behind junk, to check that the search finds the true first frame and that
// length and bitrate follow from the audio. Missing lame or mp3info skips a test that needs it,
// while mutagen is optional.
struct AudioCase {
    const char* name;
    const char* lameArguments;
    int frequency;
    const char* version;  // as MPEGHeader names it
    const char* mode;
    int bitrate;  // kbit/s of a CBR stream; 0 for VBR
};

// Filled from one line of mp3info output. `bitrate` is fractional because a VBR stream has an
// average, and `version` because of 2.5.
struct Mp3info {
    int frequency = 0;
    double bitrate = 0;
    // In mp3info's own wording; mp3infoMode() translates ours to it before comparing.
    std::string mode;
    int seconds = 0;
    double version = 0;
};

// mp3info's full scan, with the average bitrate of a VBR stream.
std::optional<Mp3info> mp3info(const fs::path& file) {
    std::string output;
    // The five fields come in the order in which they are split below, so the format and the
    // getline calls must change together. The parentheses keep the redirection inside the command,
    // and error text does not reach `output`.
    if (runCommand("(mp3info -F -r a -p '%Q|%r|%o|%S|%v\\n' " + shellQuote(file.string()) +
                       " 2>/dev/null)",
                   &output) != 0)
        return std::nullopt;
    std::istringstream line(output);
    Mp3info out;
    std::string frequency, bitrate, seconds, version;
    // A line with too few fields gives nullopt, which the tests report as an unreadable file.
    if (!std::getline(line, frequency, '|') || !std::getline(line, bitrate, '|') ||
        !std::getline(line, out.mode, '|') || !std::getline(line, seconds, '|') ||
        !std::getline(line, version))
        return std::nullopt;
    // std::stoi and std::stod throw when a field does not begin with a number, and that also fails
    // the test.
    out.frequency = std::stoi(frequency);
    out.bitrate = std::stod(bitrate);
    out.seconds = std::stoi(seconds);
    out.version = std::stod(version);
    return out;
}

std::string mp3infoMode(std::string_view ours) {
    if (ours == "Stereo") return "stereo";
    if (ours == "Joint Stereo") return "joint stereo";
    if (ours == "Dual Channel") return "dual channel";
    // Everything else maps to mono, "Single Channel" among it, so a misspelt mode in a table row
    // shows up as a mismatch for a stereo file.
    return "mono";
}

std::string mp3infoVersion(double version) {
    // Exact comparison works here, since 1, 2 and 2.5 have exact binary forms.
    if (version == 1) return "MPEG Version 1";
    if (version == 2) return "MPEG Version 2";
    if (version == 2.5) return "MPEG Version 2.5";
    return "unknown";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AudioCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.name;
}

class LameAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(LameAudio, HeaderAgreesWithLameAndMp3infoBeforeAndAfterTagging) {
    const AudioCase& c = GetParam();
    if (!haveCommand("lame") || !haveCommand("mp3info"))
        GTEST_SKIP() << "needs lame and mp3info (packages lame, mp3info)";
    // Two seconds by default. The file belongs to the shared cache, and tagging rewrites its
    // target, so the test works on a copy.
    const fs::path encoded = encodedAudio(c.lameArguments);
    ASSERT_FALSE(encoded.empty());
    TempDir dir;
    RecordingSink sink;
    const fs::path song = dir / "song.mp3";
    fs::copy_file(encoded, song);

    const std::optional<Mp3info> info = mp3info(song);
    ASSERT_TRUE(info) << "mp3info cannot read lame's file";
    // lame's output is checked against the table before MPEGHeader is, so a wrong row or an option
    // lame did not follow shows up here first.
    EXPECT_EQ(info->frequency, c.frequency);
    EXPECT_EQ(info->mode, mp3infoMode(c.mode));
    EXPECT_EQ(mp3infoVersion(info->version), c.version);

    const ProgramRead before = readAsProgram(song);
    ASSERT_TRUE(before.headerFound);
    // lame's file has no ID3v2 tag yet, so the first frame stands at the very start.
    EXPECT_EQ(before.mpeg.HeaderLocation(), 0);
    EXPECT_EQ(before.mpeg.Layer(), "Layer III");
    EXPECT_EQ(before.mpeg.Version(), c.version);
    EXPECT_EQ(before.mpeg.Frequency(), c.frequency);
    EXPECT_EQ(before.mpeg.Mode(), c.mode);
    // A table bitrate of 0 marks a VBR row.
    EXPECT_EQ(before.mpeg.VBR(), c.bitrate == 0);
    if (c.bitrate != 0) {
        EXPECT_EQ(before.mpeg.Bitrate(), c.bitrate);
        EXPECT_EQ(info->bitrate, c.bitrate);
    } else {
        // An average from a short stream is allowed 5 percent: if mp3info says 200, anything from
        // 190 to 210 passes.
        EXPECT_NEAR(before.mpeg.bitrateValue(), info->bitrate, 0.05 * info->bitrate);
    }
    EXPECT_NEAR(before.mpeg.Duration(), info->seconds, 1);
    // The other comparison could pass with both readers wrong; this one holds the result to the
    // length that was encoded. One second of slack covers rounding and the encoder's padding.
    EXPECT_NEAR(before.mpeg.Duration(), 2, 1);

    // A tag of some 20 KB: the frame search then starts far into the file.
    const fs::path cover = dir / "cover.png";
    // The picture comes out at 20,000 bytes or one more, so the tag that holds it must exceed the
    // 20,000 checked below.
    writeFile(cover, pictureBytes(true, 20000));
    ASSERT_TRUE(tagFile(song, {.title = "Tagged", .artist = "Artist", .picture = cover},
                        {.title = "Tagged", .artist = "Artist"}));
    const ProgramRead after = readAsProgram(song);
    ASSERT_GT(after.v2.HSize(), 20000u);
    ASSERT_TRUE(after.headerFound);
    // HSize() leaves out the ten-byte ID3v2 header. A size of 21,000 would put the first frame at
    // 21,010, directly after the tag.
    EXPECT_EQ(after.mpeg.HeaderLocation(), 10 + std::int64_t{after.v2.HSize()});
    EXPECT_EQ(after.mpeg.Version(), c.version);
    EXPECT_EQ(after.mpeg.Frequency(), c.frequency);
    EXPECT_EQ(after.mpeg.Mode(), c.mode);
    // Compared with the first reading instead of the table, so that VBR rows, which have no table
    // bitrate, must match exactly as well.
    EXPECT_EQ(after.mpeg.VBR(), before.mpeg.VBR());
    EXPECT_EQ(after.mpeg.Bitrate(), before.mpeg.Bitrate());
    EXPECT_NEAR(after.mpeg.Duration(), info->seconds, 1);
    // Neither the reads nor the save may have left a message in `sink`.
    EXPECT_TRUE(sink.messages.empty());
}

// Every sampling frequency of the three MPEG versions, the four channel modes, and VBR streams
// whose Xing header stands at each of its four offsets (MPEG-1 or not, mono or not).
INSTANTIATE_TEST_SUITE_P(
    Peers, LameAudio,
    ::testing::Values(AudioCase{"Mpeg1Cbr128Stereo", "-b 128 -m s --resample 44.1", 44100,
                                "MPEG Version 1", "Stereo", 128},
                      AudioCase{"Mpeg1Cbr320Joint48k", "-b 320 -m j --resample 48", 48000,
                                "MPEG Version 1", "Joint Stereo", 320},
                      AudioCase{"Mpeg1Cbr96Dual32k", "-b 96 -m d --resample 32", 32000,
                                "MPEG Version 1", "Dual Channel", 96},
                      AudioCase{"Mpeg1Cbr64Mono", "-b 64 -a --resample 44.1", 44100,
                                "MPEG Version 1", "Single Channel", 64},
                      AudioCase{"Mpeg2Cbr64Joint22k", "-b 64 -m j --resample 22.05", 22050,
                                "MPEG Version 2", "Joint Stereo", 64},
                      AudioCase{"Mpeg2Cbr32Mono24k", "-b 32 -a --resample 24", 24000,
                                "MPEG Version 2", "Single Channel", 32},
                      AudioCase{"Mpeg2Cbr48Stereo16k", "-b 48 -m s --resample 16", 16000,
                                "MPEG Version 2", "Stereo", 48},
                      AudioCase{"Mpeg25Cbr8Mono8k", "-b 8 -a --resample 8", 8000,
                                "MPEG Version 2.5", "Single Channel", 8},
                      AudioCase{"Mpeg25Cbr32Stereo11k", "-b 32 -m s --resample 11.025", 11025,
                                "MPEG Version 2.5", "Stereo", 32},
                      AudioCase{"Mpeg25Cbr24Joint12k", "-b 24 -m j --resample 12", 12000,
                                "MPEG Version 2.5", "Joint Stereo", 24},
                      AudioCase{"Mpeg1VbrV2Joint", "-V2 -m j --resample 44.1", 44100,
                                "MPEG Version 1", "Joint Stereo", 0},
                      AudioCase{"Mpeg1VbrV3Mono48k", "-V3 -a --resample 48", 48000,
                                "MPEG Version 1", "Single Channel", 0},
                      AudioCase{"Mpeg2VbrV5Mono24k", "-V5 -a --resample 24", 24000,
                                "MPEG Version 2", "Single Channel", 0},
                      AudioCase{"Mpeg25VbrV0Joint8k", "-V0 -m j --resample 8", 8000,
                                "MPEG Version 2.5", "Joint Stereo", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// mutagen's length of the stream in seconds.
std::optional<double> mutagenLength(const fs::path& file) {
    std::string output;
    // The path is passed as an argument and read from sys.argv, so it needs quoting for the shell
    // but not for Python.
    if (runCommand("/usr/bin/python3 -c 'import sys, mutagen.mp3; "
                   "print(mutagen.mp3.MP3(sys.argv[1]).info.length)' " +
                       shellQuote(file.string()) + " 2>/dev/null",
                   &output) != 0)
        return std::nullopt;
    return std::stod(output);
}

// Twenty seconds from lame, with and without a Xing or Info header (-t), and the same behind junk
// with a stray sync pattern: the duration and bitrate are those of mp3info's scan of every frame
// (and of mutagen's, which takes a stream without a Xing header for a constant bitrate).
TEST(LameStreams, DurationAndBitrateAreThoseOfEveryFrame) {
    if (!haveCommand("lame") || !haveCommand("mp3info"))
        GTEST_SKIP() << "needs lame and mp3info (packages lame, mp3info)";
    struct Row {
        const char* name;
        const char* lameArguments;
        const char* version;
        int frequency;
        bool vbr;
        // False for variable streams without a Xing header, where mutagen's constant-bitrate
        // length would be wrong.
        bool mutagenKnows;
    };
    // `vbr` is also true for the ABR row, whose frames vary in bitrate around a target.
    const Row rows[] = {
        {"CBR", "-b 128 -m j", "MPEG Version 1", 44100, false, true},
        {"CBR without an Info header", "-b 128 -m j -t", "MPEG Version 1", 44100, false, true},
        {"VBR with a Xing header", "-V2 -m j", "MPEG Version 1", 44100, true, true},
        {"VBR without a Xing header", "-V2 -m j -t", "MPEG Version 1", 44100, true, false},
        {"ABR without a Xing header", "--abr 160 -m j -t", "MPEG Version 1", 44100, true, false},
        {"MPEG-2 CBR without an Info header", "-b 64 -m j --resample 22.05 -t", "MPEG Version 2",
         22050, false, true},
        {"MPEG-2 VBR", "-V5 -m j --resample 22.05", "MPEG Version 2", 22050, true, true},
        {"MPEG-2 VBR without a Xing header", "-V5 -m j --resample 22.05 -t", "MPEG Version 2",
         22050, true, false},
    };
    // Junk with an MPEG 2.5 Layer II header in it.
    Bytes junk(700, 0x11);
    // The 0x11 filler contains no sync, so these bytes are the one false start. A search that took
    // the first sync it met would stop at 300 instead of 700.
    junk[300] = 0xFF;
    junk[301] = 0xE4;
    junk[302] = 0x18;
    // Asked once before the loop, because each call starts a Python process.
    const bool mutagen = haveMutagen();
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The length is part of the cache key, so these files are separate from the two-second
        // ones. Twenty seconds take in several swells of the noise, which gives VBR something to
        // follow.
        const fs::path encoded = encodedAudio(r.lameArguments, 20);
        // An ASSERT leaves the whole test, so rows after a failing one do not run; the trace names
        // the row.
        ASSERT_FALSE(encoded.empty());
        const std::optional<Mp3info> info = mp3info(encoded);
        ASSERT_TRUE(info) << "mp3info cannot read lame's file";
        MPEGHeader plain;
        // These files have no tag, so the search start is given directly instead of coming from a
        // tag read. The header at offset 0 must still be found.
        ASSERT_TRUE(plain.LoadHeader(encoded, 1).ok());
        EXPECT_EQ(plain.HeaderLocation(), 0);
        EXPECT_EQ(plain.Version(), r.version);
        EXPECT_EQ(plain.Frequency(), r.frequency);
        EXPECT_EQ(plain.VBR(), r.vbr);
        EXPECT_NEAR(plain.Duration(), info->seconds, 1);
        EXPECT_NEAR(plain.Duration(), 20, 1);
        // Tighter than the 5 percent for the short files: with 200 from mp3info the limits are 198
        // and 202.
        if (r.vbr)
            EXPECT_NEAR(plain.bitrateValue(), info->bitrate, 0.01 * info->bitrate);
        else
            EXPECT_EQ(plain.Bitrate(), info->bitrate);
        // Without mutagen this cross-check is left out and the rest of the row still counts.
        if (mutagen && r.mutagenKnows) {
            const std::optional<double> length = mutagenLength(encoded);
            ASSERT_TRUE(length);
            EXPECT_NEAR(plain.Duration(), *length, 1);
        }

        const fs::path behindJunk = dir / "junk.mp3";
        writeFile(behindJunk, concat({junk, readFile(encoded)}));
        MPEGHeader h;
        ASSERT_TRUE(h.LoadHeader(behindJunk, 1).ok());
        // The stream begins right after the 700 junk bytes.
        EXPECT_EQ(h.HeaderLocation(), static_cast<std::int64_t>(junk.size()));
        EXPECT_EQ(h.Version(), r.version);
        EXPECT_EQ(h.Layer(), "Layer III");
        EXPECT_EQ(h.Frequency(), r.frequency);
        EXPECT_EQ(h.VBR(), r.vbr);
        // The same stream must give the same figures wherever it starts. Counting the junk as
        // audio would add about 44 ms at 128 kbit/s, since 700 bytes are 5,600 bits.
        EXPECT_EQ(h.Bitrate(), plain.Bitrate());
        EXPECT_EQ(h.Duration(), plain.Duration());
    }
}

// lame's free format: found where it begins, behind junk too, with no bitrate nor duration.
TEST(LameStreams, AFreeFormatStreamIsFoundWithoutABitrate) {
    // mp3info is not needed, as nothing here is compared with it.
    if (!haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
    const fs::path encoded = encodedAudio("--freeformat -b 400 -m j", 4);
    ASSERT_FALSE(encoded.empty());
    TempDir dir;
    const fs::path behindJunk = dir / "junk.mp3";
    const Bytes junk(500, 0x11);
    writeFile(behindJunk, concat({junk, readFile(encoded)}));
    // Pairs each file with the offset where its stream begins: 0 for lame's own, 500 behind the
    // junk. The cached file is only read.
    for (const auto& [file, at] : {std::pair{encoded, std::int64_t{0}},
                                   std::pair{behindJunk, static_cast<std::int64_t>(junk.size())}}) {
        SCOPED_TRACE(file.string());
        MPEGHeader h;
        auto found = h.LoadHeader(file, 1);
        // The order matters: `*found` may be read only when the result is ok.
        ASSERT_TRUE(found.ok() && *found);
        EXPECT_EQ(h.HeaderLocation(), at);
        EXPECT_TRUE(h.FreeFormat());
        EXPECT_EQ(h.Frequency(), 44100);
        // -1 means unknown for both bitrate and duration, although lame was asked for 400 kbit/s
        // and four seconds.
        EXPECT_EQ(h.Bitrate(), -1);
        EXPECT_EQ(h.Duration(), -1);
    }
}

}  // namespace
}  // namespace tsm::test::peers
