// The stream page's twelve lines in both languages: lame's CBR and VBR files against TagLib's
// reading of them (the duration against the audio's real length), streams built in code for the
// durations, bitrates, frequencies and header bits that lame does not make, a stream that cannot
// tell its duration, and a file without a frame header.

#include <gtest/gtest.h>

#include <mpegfile.h>
#include <mpegheader.h>
#include <mpegproperties.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "EditorTestSupport.h"
#include "editor/StreamLines.h"
#include "metadata/TagFile.h"
#include "support/Mp3Builder.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using tsm::test::Mp3Builder;
using tsm::test::MpegSpec;
using tsm::test::TempDir;
using Lines = std::array<std::string, 12>;

// The place of a caption is the number of its line: the rows of the built streams name lines by
// it, so 3 is the duration, 5 the bitrate and 10 the emphasis. Each caption ends with its colon
// and space, because the value is joined to it with nothing between.
const Lines kEnglish = {"Header found at : ", "Tag ID3v2 size : ", "File size : ", "Duration : ",
                        "Coder : ",           "Bitrate : ",        "Frequency : ", "Mode : ",
                        "Copyright : ",       "Original : ",       "Emphasis : ",  "CRC : "};
// These stand in the same order as the English captions. One index picks a line in both languages,
// so a caption moved in one list alone would be joined to another line's value.
const Lines kRussian = {"Начало заголовока MPEG : ",
                        "Размер тега ID3v2 : ",
                        "Размер файла : ",
                        "Время звучания : ",
                        "Кодировка : ",
                        "Качество звучания : ",
                        "Частота дискретизации : ",
                        "Режим звучания : ",
                        "Авторские права : ",
                        "Оригинал : ",
                        "Шумопонижение : ",
                        "CRC : "};

// The captions followed by the values.
Lines withValues(const Lines& captions, const Lines& values) {
    Lines out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = captions[i] + values[i];
    return out;
}

// EXPECT goes on after a difference, so one run reports each of the twelve lines that is wrong,
// with its label.
void expectLines(const Lines& want, const Lines& got) {
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << kStreamLabels[i];
}

// The current tag file is set through a free function and outlives the fixture, so it is cleared
// after each test. The tests that load several files also clear it between them.
class StreamPage : public ::testing::Test {
protected:
    void TearDown() override { setCurrentTagFile({}); }

    // A failed load is recorded without stopping, since ASSERT cannot be used in a method that
    // returns a value. The caller gets default facts then, and checks `found` for itself before it
    // reads the header.
    StreamFacts factsOf(const fs::path& file) {
        Result<LoadedFile> loaded = loadFile(file);
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().description);
        return loaded.ok() ? loaded->stream : StreamFacts{};
    }

    TempDir dir;
    tsm::test::RecordingSink sink;
};

// taglibFacts fills these members by position. The three flags at the end have one type, so a
// change of their order here would compile and swap the answers.
struct TaglibFacts {
    int milliseconds = 0, bitrate = 0;
    std::string mode;
    bool copyright = false, original = false, crc = false;
};

// TagLib reads the stream when the file is opened: `true` asks for the audio properties and
// Accurate for its most thorough reading. The properties belong to `f`, so their values are copied
// into the result before `f` is closed.
TaglibFacts taglibFacts(const fs::path& file) {
    TagLib::MPEG::File f(file.c_str(), true, TagLib::AudioProperties::Accurate);
    const TagLib::MPEG::Properties* p = f.audioProperties();
    // ADD_FAILURE does not leave the function, so the return keeps the null pointer from being
    // used below. The zero milliseconds returned then stop the caller at its check for two
    // seconds.
    if (!p) {
        ADD_FAILURE() << "TagLib reads no stream in " << file;
        return {};
    }
    // Indexed by TagLib's channel mode, whose values run 0 stereo, 1 joint stereo, 2 dual channel,
    // 3 single channel. The words must be those of the page's mode line, since they are compared
    // with it as they are.
    static const char* const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel",
                                         "Single Channel"};
    return {p->lengthInMilliseconds(), p->bitrate(),    kModes[p->channelMode()],
            p->isCopyrighted(),        p->isOriginal(), p->protectionEnabled()};
}

// lame's two seconds, CBR between an ID3v2 tag and an ID3v1 record, and VBR with its Xing
// header and no tags: every line as TagLib reads the stream.
TEST_F(StreamPage, LamesFilesShowWhatTagLibReads) {
    if (!tsm::test::haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
    // `tagged` also tells the two encodings apart: the CBR file has both tags and the VBR file
    // none. A row that mixed these would need a flag of its own for the VBR checks below.
    struct Row {
        const char* name;
        const char* lame;
        bool tagged;
    };
    for (const Row& row : {Row{"CBR 128", tsm::test::peers::kPlainCbr, true},
                           Row{"VBR -V 5", "-V 5 -m j --resample 44.1", false}}) {
        SCOPED_TRACE(row.name);
        const fs::path encoded = tsm::test::peers::encodedAudio(row.lame);
        ASSERT_FALSE(encoded.empty());
        const fs::path file = dir / (std::string(row.name) + ".mp3");
        test::Song song{test::everyField("Own")};
        // One flag sets both tags. With both off, the song's field values are not written, and the
        // file starts with the audio.
        song.values.chkid2 = song.values.chkid1 = row.tagged;
        test::writeSong(file, song, tsm::test::readFile(encoded));
        const TaglibFacts peer = taglibFacts(file);
        // The audio is two seconds long; lame's padding frames add a few hundredths.
        ASSERT_EQ(peer.milliseconds / 1000, 2);

        const StreamFacts facts = factsOf(file);
        ASSERT_TRUE(facts.found);
        const bool vbr = !row.tagged;
        EXPECT_EQ(facts.header.VBR(), vbr);
        // A CBR line shows the header's bitrate (lame's -b 128), a VBR line the average.
        if (vbr) {
            // One kbit/s of difference is allowed for the rounding of the average. This check ties
            // our average to TagLib's, because the expected VBR line below is made from our own
            // number.
            EXPECT_NEAR(facts.header.Bitrate(), peer.bitrate, 1);
        }
        const std::string tagSize = std::to_string(facts.tagSize);
        // The tag size leaves out the ten bytes of the ID3v2 header, so the first frame lies at 10
        // + size: a tag of 100 bytes puts it at byte 110. Without a tag it is at 0.
        const std::string location = std::to_string(row.tagged ? 10 + facts.tagSize : 0);
        const std::string size = std::to_string(fs::file_size(file));
        // Whole seconds, with the rest cut off: 2,050 milliseconds would give 2. The minutes can
        // be written as 0 below, since the length was checked to be two seconds.
        const std::string seconds = std::to_string(peer.milliseconds / 1000);
        const std::string bitrate =
            std::to_string(vbr ? facts.header.Bitrate() : 128) + " kbit/s" + (vbr ? " (VBR)" : "");
        auto yes = [](bool b, bool english) {
            return english ? (b ? "Yes" : "No") : (b ? "Да" : "Нет");
        };
        // The expected position and size come from the facts themselves, so a tag that was not
        // noticed has to be caught here.
        EXPECT_EQ(row.tagged, facts.tagSize > 0);

        // The duration, mode and flags are TagLib's, the file size is the file system's, and the
        // coder, frequency and emphasis are fixed by how the audio was made.
        expectLines(withValues(kEnglish, {location + " byte", tagSize + " byte", size + " byte",
                                          "0 min " + seconds + " sec", "MPEG Version 1 Layer III",
                                          bitrate, "44.1 kHz", peer.mode, yes(peer.copyright, true),
                                          yes(peer.original, true), "None", yes(peer.crc, true)}),
                    streamLines(facts, "English"));
        // The coder, the mode and "kbit/s" stay in English on the Russian page. "Нет" serves both
        // as "No" for a flag and as "None" for the emphasis.
        expectLines(
            withValues(kRussian, {location + " байт", tagSize + " байт", size + " байт",
                                  "0 мин " + seconds + " сек", "MPEG Version 1 Layer III", bitrate,
                                  "44.1 кГц", peer.mode, yes(peer.copyright, false),
                                  yes(peer.original, false), "Нет", yes(peer.crc, false)}),
            streamLines(facts, "Russian"));
        setCurrentTagFile({});
    }
}

// Streams built in code: each row gives the lines it is about, in English and in Russian.
TEST_F(StreamPage, BuiltStreamsShowTheirDurationBitrateFrequencyAndHeaderBits) {
    // `index` is the number of the line on the page, and the two texts are its value without the
    // caption.
    struct Line {
        std::size_t index;
        std::string english, russian;
    };
    struct Row {
        const char* name;
        Bytes file;
        std::vector<Line> lines;
    };
    // 245 seconds of 128 kbit/s: 3,920,000 bytes after the first header's position (frames of
    // 417 bytes, then zeros).
    Bytes cbr245 = Mp3Builder().mpegFrames(MpegSpec{}, 9400).build();
    // 9400 frames of 417 bytes are 3,919,800 bytes, so this adds 202 zeros. At 128 kbit/s a second
    // takes 16,000 bytes: 3,920,000 / 16,000 = 245 seconds, or 4 min 5 sec.
    cbr245.resize(3'920'002, 0);
    // 9379 frames of 1152 samples at 44.1 kHz are 245.006 seconds, whatever the byte count.
    constexpr std::uint32_t kFrames = 9379;
    // In MPEG-2 Layer III bitrate index 9 is 80 kbit/s, and the frequency index left at its
    // default gives 22.05 kHz. Mode 3 is a single channel and emphasis 1 is 50/15 µs.
    MpegSpec mono22{.version = 2,
                    .bitrateIndex = 9,
                    .mode = 3,
                    .protection = true,
                    .copyright = true,
                    .original = true,
                    .emphasis = 1};
    // Frequency index 1 is 48 kHz in MPEG-1, mode 2 is dual channel and emphasis 3 is CCITT J.17.
    // The flags stay unset, for the lines that must say No.
    MpegSpec at48{.frequencyIndex = 1, .mode = 2, .emphasis = 3};
    // The VBR row has 300 bytes a frame: 300 × 8 × 44,100 / 1152 is 91,875 bit/s, shown as 91
    // because the fraction is dropped. In the last row the text frame takes 15 bytes and the
    // padding 85, which makes the tag size 100 and the header's position 110.
    const std::vector<Row> rows = {
        {"CBR of 245 s, no tag",
         cbr245,
         {{1, "0 byte", "0 байт"},
          {2, "3920002 byte", "3920002 байт"},
          {3, "4 min 5 sec", "4 мин 5 сек"},
          {5, "128 kbit/s", "128 kbit/s"}}},
        {"VBR of 245 s",
         Mp3Builder().mpegFrames(MpegSpec{}, 5, {{kFrames, kFrames * 300}}).build(),
         {{3, "4 min 5 sec", "4 мин 5 сек"},
          {5, "91 kbit/s (VBR)", "91 kbit/s (VBR)"},
          {6, "44.1 kHz", "44.1 кГц"}}},
        {"VBR without a frame count",
         Mp3Builder().mpegFrames(MpegSpec{}, 5, {{0, 0}}, 0).build(),
         {{3, "unknown", "неизвестно"}, {5, "unknown (VBR)", "неизвестно (VBR)"}}},
        {"MPEG-2 mono with every flag",
         Mp3Builder().mpegFrames(mono22, 20).build(),
         {{4, "MPEG Version 2 Layer III", "MPEG Version 2 Layer III"},
          {5, "80 kbit/s", "80 kbit/s"},
          {6, "22.05 kHz", "22.05 кГц"},
          {7, "Single Channel", "Single Channel"},
          {8, "Yes", "Да"},
          {9, "Yes", "Да"},
          {10, "50/15 µs", "50/15 мкс"},
          {11, "Yes", "Да"}}},
        {"48 kHz dual channel after a tag",
         Mp3Builder()
             .id3v2(3, {tsm::test::frame3("TIT2", tsm::test::text0("Song"))}, 85)
             .mpegFrames(at48, 20)
             .build(),
         {{0, "110 byte", "110 байт"},
          {1, "100 byte", "100 байт"},
          {6, "48 kHz", "48 кГц"},
          {7, "Dual Channel", "Dual Channel"},
          {8, "No", "Нет"},
          {10, "CCITT J.17", "CCITT J.17"},
          {11, "No", "Нет"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = dir / "song.mp3";
        tsm::test::writeFile(file, row.file);
        const StreamFacts facts = factsOf(file);
        ASSERT_TRUE(facts.found);
        const Lines english = streamLines(facts, "English");
        const Lines russian = streamLines(facts, "Russian");
        // Lines that the row does not list are not checked, so a row fails for its own subject
        // alone.
        for (const Line& line : row.lines) {
            SCOPED_TRACE(std::string(kStreamLabels[line.index]));
            EXPECT_EQ(english[line.index], kEnglish[line.index] + line.english);
            EXPECT_EQ(russian[line.index], kRussian[line.index] + line.russian);
        }
        // Any language but English reads as Russian.
        EXPECT_EQ(streamLines(facts, "Deutsch"), russian);
        EXPECT_EQ(streamLines(facts, ""), russian);
        // The next row writes its stream to the same path, so no file may stay current from this
        // one.
        setCurrentTagFile({});
    }
}

TEST_F(StreamPage, WithoutAFrameHeaderOnlyTheSizesHaveValues) {
    const fs::path file = dir / "noise.mp3";
    // A frame header begins with eleven set bits, a byte 0xFF and the top of the next one. A run
    // of 0x55 has no such place, however far the search goes.
    tsm::test::writeFile(file, Bytes(20'000, 0x55));
    const StreamFacts facts = factsOf(file);
    ASSERT_FALSE(facts.found);
    for (const auto& [language, captions, unit] :
         {std::tuple{"English", kEnglish, " byte"}, std::tuple{"Russian", kRussian, " байт"}}) {
        SCOPED_TRACE(language);
        const Lines lines = streamLines(facts, language);
        // The first line has to say something other than a position. Its wording is left open: it
        // starts with its caption and does not end in the byte unit.
        EXPECT_TRUE(lines[0].starts_with(captions[0]));
        EXPECT_FALSE(lines[0].ends_with(unit)) << lines[0];
        EXPECT_EQ(lines[1], captions[1] + "0" + unit);
        EXPECT_EQ(lines[2], captions[2] + "20000" + unit);
        // From the duration on, a line is its caption and nothing more. A zero or "unknown" there
        // would fail.
        for (std::size_t i = 3; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], captions[i]) << kStreamLabels[i];
    }
}

// Zeros at the end are dropped, and the point with them: 48000 gives "48", 22050 gives "22.05" and
// 11025 needs all three decimals. The rows are the nine sampling frequencies of MPEG-1, 2 and 2.5.
TEST(Kilohertz, TakesAsManyDecimalsAsTheFrequencyNeeds) {
    const std::pair<int, const char*> rows[] = {{44100, "44.1"},   {48000, "48"}, {32000, "32"},
                                                {22050, "22.05"},  {24000, "24"}, {16000, "16"},
                                                {11025, "11.025"}, {12000, "12"}, {8000, "8"}};
    for (const auto& [hertz, text] : rows) EXPECT_EQ(kilohertz(hertz), text) << hertz;
}

TEST(YesNo, RussianOnlyForRussian) {
    EXPECT_EQ(YesNo(true, "Russian"), "Да");
    EXPECT_EQ(YesNo(false, "Russian"), "Нет");
    EXPECT_EQ(YesNo(true, "English"), "Yes");
    EXPECT_EQ(YesNo(false, "English"), "No");
}

}  // namespace
}  // namespace tsm::editor
