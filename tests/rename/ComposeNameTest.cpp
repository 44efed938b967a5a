// ComposeName on files built in code: the mask's fields from ID3v2, ID3v1 and the MPEG header,
// track numbers, separators, characters a name may not hold, and the files that keep their path.
// The mask comes from a real settings file, as the mask bar stores it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rename/ComposeName.h"
#include "rename/MaskModel.h"
#include "settings/SettingsKeys.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using test::frame3;
using test::frame4;
using test::Mp3Builder;
using test::MpegSpec;
using test::TempDir;
using test::text0;
using test::textUtf16;
using test::textUtf8;
using test::V1;

// Outcomes that compose() returns in place of a name. The table puts them in the same `expected`
// string as real names, which all end in ".mp3", so the three outcomes cannot be mistaken for each
// other.
constexpr const char* kKeepsPath = "";
constexpr const char* kFails = "!";

// Used for the plain Latin values of the frames. Cyrillic values go through textUtf16 or textUtf8
// instead, since this form takes one byte per character.
Bytes text(std::string_view latin) {
    return text0(latin);
}

Bytes comment(std::string_view latin) {
    // A COMM frame holds more than its text: encoding byte 0 for ISO-8859-1, a three-letter
    // language, then a description that ends with a zero, here an empty one. "Live" thus makes 5 +
    // 4 = 9 bytes. Without this head the first letters of the comment would be read as language
    // and description.
    Bytes payload = {0, 'e', 'n', 'g', 0};
    payload.insert(payload.end(), latin.begin(), latin.end());
    return payload;
}

// A file with an ID3v2.3 tag of the frames (none: no tag), 20 silent frames and, when given,
// an ID3v1 record.
Bytes song(const std::vector<Bytes>& frames, std::optional<V1> v1 = std::nullopt,
           MpegSpec spec = {}, int mpegFrames = 20) {
    Mp3Builder b;
    if (!frames.empty()) b.id3v2(3, frames);
    b.mpegFrames(spec, mpegFrames);
    // An ID3v1 record is looked for in the last 128 bytes of a file, so it has to be added after
    // the audio, while the ID3v2 tag goes in front of it.
    if (v1) b.id3v1(*v1);
    return b.build();
}

// Frames shared by many rows. They are in ID3v2.3 form and fit the version 3 tag that song()
// writes; the ID3v2.4 row builds its own frames with frame4.
const Bytes kArtist = frame3("TPE1", text("Nightfall"));
const Bytes kTitle = frame3("TIT2", text("Blue Road"));
const Bytes kIntro = frame3("TIT2", text("Intro"));

// Gives the settings flag that must be "1" before an added field appears in the mask's list. Empty
// and the six tag fields are in the list without a flag, so they give nullptr and the caller
// writes nothing for them.
const settings::Key* offeringKey(Field field) {
    switch (field) {
        case Field::Composer:
            return &keys::Composer;
        case Field::Original:
            return &keys::Original;
        case Field::Copyright:
            return &keys::Copyright;
        case Field::Encoded:
            return &keys::Encoded;
        case Field::Bitrate:
            return &keys::Bitrate;
        case Field::Mode:
            return &keys::Mode;
        case Field::Freq:
            return &keys::Freq;
        case Field::Duration:
            return &keys::Duration;
        case Field::AlbumArtist:
            return &keys::AlbumArtist;
        case Field::Disc:
            return &keys::Disc;
        default:
            return nullptr;
    }
}

// A settings file whose mask shows these fields (the added ones offered) and separator.
class MaskFile {
public:
    // Takes at most four fields, one for each box of the mask bar, and stores them as positions in
    // the field list, not as names. For {Artist, Title} it stores 1 for box 1 and 3 for box 2.
    // Boxes beyond the given fields get no value and stay at Empty.
    MaskFile(const fs::path& file, const std::vector<Field>& fields,
             const std::optional<std::string>& separator)
        : m_source(file) {
        // The flags have to be written before the list is read: an added field has a position only
        // once it is offered. Bitrate offered alone stands at 7, right after Track at 6. Without
        // its flag the search below would run to the end and store a position outside the list.
        for (Field f : fields)
            if (const settings::Key* key = offeringKey(f)) settings::write(file, *key, "1");
        const std::vector<Field> list = fieldList(file);
        for (std::size_t slot = 0; slot < fields.size(); ++slot) {
            const auto at = std::find(list.begin(), list.end(), fields[slot]);
            storeFieldSelection(file, static_cast<int>(slot) + 1,
                                static_cast<int>(at - list.begin()));
        }
        // With no separator given the key stays out of the file, so those rows test the default
        // and not a stored " - ".
        if (separator) storeSeparator(file, *separator);
        m_mask = MaskModel::fromBar(FillMaskBar(file, "Russian"));
    }
    // Not const, so that a test can change the selection in the model while the settings file
    // stays as it is.
    MaskModel& mask() { return m_mask; }

    // The composed name in the file's folder, kKeepsPath for the path unchanged, kFails for an
    // error.
    std::string compose(const fs::path& path) const {
        // The model and the settings file both go in, because each has a say: the stored fields
        // and separator text are taken from the file, while separator position 1 in the model
        // overrides that text.
        const auto composed = ComposeName(path, m_mask, m_source);
        if (!composed.ok()) return kFails;
        if (*composed == path) return kKeepsPath;
        // Only the file name is returned, so a result in another folder would go unnoticed without
        // this check. It does not stop the test, and the name is still compared afterwards.
        EXPECT_EQ(composed->parent_path(), path.parent_path());
        return composed->filename().string();
    }

private:
    SettingsMask m_source;
    MaskModel m_mask;
};

struct ComposeCase {
    // Also serves as the test's name in GoogleTest, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Bytes file;
    std::vector<Field> mask;
    std::optional<std::string> separator;  // stored Part5; nullopt: the default " - "
    std::string expected;
    // Stands last with a default, so that a row names it only when the file's own name matters, as
    // for an upper-case extension.
    std::string fileName = "song.mp3";
};

// GoogleTest finds this by argument lookup when it describes a parameter. Without it a failure
// would print the raw bytes of the whole struct.
void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row is a file, a mask and the name they must give. A field without a value drops out
// together with its separator, so no doubled or dangling " - " is left. If no tag field or stream
// field can be used, or the file has no tag at all, the path stays. Forbidden characters turn into
// "-" one by one, in values and in the separator alike: disc "1/2" gives "1-2".
std::vector<ComposeCase> composeCases() {
    using F = Field;
    // Five letters and 25 blanks fill the 30 bytes of an ID3v1 title, so the rows with this record
    // also show that the padding is cut off.
    const V1 intro{.title = "Intro" + std::string(25, ' ')};
    // These specs use the numbers of the MPEG header itself: channel mode 1 is joint stereo and 3
    // is a single channel. Frequency index 1 means 48 kHz in MPEG-1, and index 0 means 44.1 kHz
    // there but half of it, 22.05 kHz, in MPEG-2.
    MpegSpec joint;
    joint.mode = 1;
    MpegSpec at48;
    at48.frequencyIndex = 1;
    MpegSpec mpeg2;
    mpeg2.version = 2;
    MpegSpec single;
    single.mode = 3;
    // Track numbers below ten get a zero in front: 7 from ID3v1 gives "07" and "3/12" gives "03".
    // A text of just "03" gets one too and becomes "003", while "07 of 12" gives "07". A track
    // that does not begin with a number fails the whole name. The duration is cut to whole
    // seconds: 200 frames of 1152 samples at 44100 Hz last about 5.22 seconds, which gives 5.
    return {
        {"ArtistTitle",
         song({kArtist, kTitle}),
         {F::Artist, F::Title},
         {},
         "Nightfall - Blue Road.mp3"},
        {"TitleFromId3v1WhenId3v2HasNone",
         song({kArtist}, intro),
         {F::Artist, F::Title},
         {},
         "Nightfall - Intro.mp3"},
        {"Id3v2ValueWinsOverId3v1",
         song({kArtist, kTitle}, intro),
         {F::Artist, F::Title},
         {},
         "Nightfall - Blue Road.mp3"},
        {"Id3v1TrackBelowTen",
         song({}, V1{.title = "Intro", .track = 7}),
         {F::Track, F::Title},
         "Space",
         "07 Intro.mp3"},
        {"Id3v2TrackWithALeadingZero",
         song({frame3("TRCK", text("03")), kIntro}),
         {F::Track, F::Title},
         "Space",
         "003 Intro.mp3"},
        {"Id3v2TrackTwelve",
         song({frame3("TRCK", text("12")), kIntro}),
         {F::Track, F::Title},
         "Space",
         "12 Intro.mp3"},
        {"TrackOfTotal",
         song({frame3("TRCK", text("3/12")), kIntro}),
         {F::Track, F::Title},
         "Space",
         "03 Intro.mp3"},
        {"TrackOfTotalInWords",
         song({frame3("TRCK", text("07 of 12")), kIntro}),
         {F::Track, F::Title},
         "Space",
         "07 Intro.mp3"},
        {"TrackWithoutLeadingNumber",
         song({frame3("TRCK", text("A1")), kIntro}),
         {F::Track, F::Title},
         "Space",
         kFails},
        {"TrackThatIsAWord",
         song({frame3("TRCK", text("x")), kIntro}),
         {F::Track, F::Title},
         "Space",
         kFails},
        {"EmptyFieldInTheMiddle",
         song({kArtist, kTitle}),
         {F::Artist, F::Album, F::Title},
         {},
         "Nightfall - Blue Road.mp3"},
        {"EmptyFieldsAtBothEnds",
         song({kArtist, kTitle}),
         {F::Album, F::Artist, F::Title, F::Comment},
         {},
         "Nightfall - Blue Road.mp3"},
        {"ForbiddenCharacters",
         song({frame3("TIT2", text("Rock/Roll: Live?"))}),
         {F::Title},
         {},
         "Rock-Roll- Live-.mp3"},
        {"MoreForbiddenCharacters",
         song({frame3("TIT2", text("a\\b*c<d>e|f\"g"))}),
         {F::Title},
         {},
         "a-b-c-d-e-f-g.mp3"},
        {"ControlCharacters",
         song({frame3("TIT2", text("Blue\tRoad\nLive"))}),
         {F::Title},
         {},
         "Blue-Road-Live.mp3"},
        {"SlashSeparator",
         song({kArtist, kTitle}),
         {F::Artist, F::Title},
         "/",
         "Nightfall-Blue Road.mp3"},
        {"OwnSeparator",
         song({kArtist, kTitle}),
         {F::Artist, F::Title},
         "_",
         "Nightfall_Blue Road.mp3"},
        {"OnlyId3v1WithAStreamField",
         song({}, V1{.title = "Intro", .artist = "Nightfall"}),
         {F::Artist, F::Title, F::Bitrate},
         {},
         "Nightfall - Intro - 128 kbps.mp3"},
        {"NoTagAndOnlyStreamFields",
         song({}),
         {F::Bitrate, F::Mode, F::Freq, F::Duration},
         {},
         kKeepsPath},
        {"NoTag", song({}), {F::Artist, F::Title}, {}, kKeepsPath},
        {"FourEmptyFields", song({kArtist, kTitle}), {}, {}, kKeepsPath},
        {"FieldsWithoutValues", song({kArtist, kTitle}), {F::Album, F::Comment}, {}, kKeepsPath},
        {"UpperCaseExtension",
         song({kArtist, kTitle}),
         {F::Artist, F::Title},
         {},
         "Nightfall - Blue Road.mp3",
         "SONG.MP3"},
        {"StreamFields",
         song({kIntro}, std::nullopt, joint, 200),
         {F::Bitrate, F::Mode, F::Freq, F::Duration},
         {},
         "128 kbps - Joint Stereo - 44.1 kГц - 5 сек.mp3"},
        {"FrequencyInWholeKilohertz",
         song({kIntro}, std::nullopt, at48),
         {F::Freq},
         {},
         "48 kГц.mp3"},
        {"FrequencyOfMpeg2", song({kIntro}, std::nullopt, mpeg2), {F::Freq}, {}, "22.05 kГц.mp3"},
        {"SingleChannel",
         song({kIntro}, std::nullopt, single),
         {F::Title, F::Mode},
         {},
         "Intro - Single Channel.mp3"},
        {"Id3v2ValuesKeepTheirBlanks",
         song({frame3("TPE1", text("Nightfall ")), kTitle}),
         {F::Artist, F::Title},
         {},
         "Nightfall  - Blue Road.mp3"},
        {"Id3v1ValuesAreTrimmed",
         song({}, V1{.title = "Intro", .artist = "  Nightfall", .album = "   "}),
         {F::Artist, F::Album, F::Title},
         {},
         "Nightfall - Intro.mp3"},
        {"AddedFieldsFromId3v2",
         song({frame3("TCOM", text("Bach")), frame3("TOPE", text("Gould")),
               frame3("TCOP", text("1955 CBS")), frame3("TENC", text("LAME"))}),
         {F::Composer, F::Original, F::Copyright, F::Encoded},
         {},
         "Bach - Gould - 1955 CBS - LAME.mp3"},
        {"AlbumArtistAndDiscAfterTheStreamFields",
         song({frame3("TPE2", textUtf16("Сборник")), frame3("TPOS", text("1/2")), kTitle}),
         {F::AlbumArtist, F::Disc, F::Bitrate, F::Title},
         {},
         "Сборник - 1-2 - 128 kbps - Blue Road.mp3"},
        {"AddedFieldsHaveNoId3v1Fallback",
         song({}, V1{.title = "Intro", .artist = "Nightfall"}),
         {F::Composer, F::Artist, F::Encoded},
         {},
         "Nightfall.mp3"},
        {"YearAndComment",
         song({frame3("TYER", text("1999")), frame3("COMM", comment("Live"))}),
         {F::Year, F::Comment},
         {},
         "1999 - Live.mp3"},
        {"YearAndCommentFromId3v1",
         song({kArtist}, V1{.title = "Intro", .year = "1987", .comment = "Demo"}),
         {F::Artist, F::Year, F::Comment},
         {},
         "Nightfall - 1987 - Demo.mp3"},
        {"CyrillicId3v2",
         song({frame3("TPE1", textUtf16("Кино")), frame3("TIT2", textUtf16("Группа крови"))}),
         {F::Artist, F::Title},
         {},
         "Кино - Группа крови.mp3"},
        {"CyrillicId3v1",  // Windows-1251 bytes of "Звезда" and "Кино"
         song({}, V1{.title = "\xC7\xE2\xE5\xE7\xE4\xE0", .artist = "\xCA\xE8\xED\xEE"}),
         {F::Artist, F::Title},
         {},
         "Кино - Звезда.mp3"},
        {"Id3v24Tag",
         Mp3Builder()
             .id3v2(4, {frame4("TPE1", textUtf8("Кино")), frame4("TIT2", textUtf8("Звезда"))})
             .mpegFrames(MpegSpec{}, 20)
             .build(),
         {F::Artist, F::Title},
         {},
         "Кино - Звезда.mp3"},
    };
}

class ComposeNameTable : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeNameTable, GivesTheNameOfTheMask) {
    const ComposeCase& c = GetParam();
    TempDir dir;
    const fs::path folder = dir / "music";
    fs::create_directory(folder);
    const fs::path file = folder / c.fileName;
    test::writeFile(file, c.file);
    // The settings file lies outside the music folder, which holds nothing but the song.
    const MaskFile mask(dir / "tsm.ini", c.mask, c.separator);
    EXPECT_EQ(mask.compose(file), c.expected);
    EXPECT_TRUE(test::bytesEqual(c.file, test::readFile(file)));  // composing changes nothing
}

INSTANTIATE_TEST_SUITE_P(Cases, ComposeNameTable, ::testing::ValuesIn(composeCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ComposeName, SeparatorPositionOneMeansSpacedDashWhateverTheStoredText) {
    TempDir dir;
    const fs::path file = dir / "song.mp3";
    test::writeFile(file, song({kArtist, kTitle}));
    MaskFile mask(dir / "tsm.ini", {Field::Artist, Field::Title}, "-");
    // The separator list begins with the word for a blank at 0, then " - " at 1 and "-" at 2, so
    // the stored "-" selects 2.
    EXPECT_EQ(mask.mask().separatorSelected, 2);
    EXPECT_EQ(mask.compose(file), "Nightfall-Blue Road.mp3");
    // Changes only the model. The file still holds "-", so the spaced dash in the next name can
    // come from the position alone.
    mask.mask().separatorSelected = 1;
    EXPECT_EQ(mask.compose(file), "Nightfall - Blue Road.mp3");
    // A stored " - " keeps its blanks and selects position 1 itself.
    MaskFile spaced(dir / "spaced.ini", {Field::Artist, Field::Title}, " - ");
    EXPECT_EQ(spaced.mask().separatorSelected, 1);
    EXPECT_EQ(spaced.compose(file), "Nightfall - Blue Road.mp3");
}

TEST(ComposeName, AFileGetsNothingOfThePreviousFilesTags) {
    TempDir dir;
    // One mask serves all three files, so a value kept from one call would show up in the next.
    const MaskFile mask(dir / "tsm.ini", {Field::Artist, Field::Title, Field::Year}, {});
    const fs::path first = dir / "1.mp3", second = dir / "2.mp3", third = dir / "3.mp3";
    test::writeFile(first,
                    song({kArtist, kTitle, frame3("TYER", text("1999"))}, V1{.title = "Old"}));
    test::writeFile(second, song({frame3("TPE1", text("Other"))}));
    test::writeFile(third, song({}));
    // The file with the most tags goes first. The second has only an artist, so "Blue Road", "Old"
    // or 1999 in its name would be left over from this one, and the third has no tag to hide a
    // leftover behind.
    EXPECT_EQ(mask.compose(first), "Nightfall - Blue Road - 1999.mp3");
    EXPECT_EQ(mask.compose(second), "Other.mp3");
    EXPECT_EQ(mask.compose(third), kKeepsPath);
}

TEST(ComposeName, TheStoredMaskIsReadAtEveryCall) {
    TempDir dir;
    const fs::path settingsFile = dir / "tsm.ini";
    const fs::path file = dir / "song.mp3";
    test::writeFile(file, song({kArtist, kTitle}));
    const MaskFile mask(settingsFile, {Field::Artist, Field::Title}, "_");
    EXPECT_EQ(mask.compose(file), "Nightfall_Blue Road.mp3");
    // Positions in the list without added fields: Empty 0, Artist 1, Album 2, Title 3. Storing 3
    // and then 1 swaps the two boxes.
    storeFieldSelection(settingsFile, 1, 3);  // Title
    storeFieldSelection(settingsFile, 2, 1);  // Artist
    storeSeparator(settingsFile, "Пробел");
    // The model was filled before the change and is not filled again, so the new order and the
    // blank can only come from reading the file during this call. The stored word stands for one
    // blank.
    EXPECT_EQ(mask.compose(file), "Blue Road Nightfall.mp3");
}

TEST(ComposeName, AFileThatCannotBeReadFails) {
    TempDir dir;
    const MaskFile mask(dir / "tsm.ini", {Field::Artist, Field::Title}, {});
    const fs::path fifo = dir / "pipe.mp3";
    // Has to stop the test on failure: without the pipe the last check would pass merely because
    // the file is missing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(mask.compose(dir / "missing.mp3"), kFails);
    // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain blocking open would hang the test instead of failing it.
    EXPECT_EQ(mask.compose(fifo), kFails);  // at once, without waiting for a writer
}

}  // namespace
}  // namespace tsm::rename
