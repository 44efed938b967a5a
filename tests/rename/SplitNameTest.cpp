// Names split by the mask read backwards: separators with blanks, the separator inside a field,
// too few and too many parts, absent numbers, tracks with and without their zero, Cyrillic, and
// the mask as the mask bar stores it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rename/SplitName.h"
#include "settings/SettingsKeys.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

using F = Field;
using Why = NameSplit::Why;
using Values = std::vector<std::pair<Field, std::string>>;

struct SplitCase {
    const char* name;
    std::vector<Field> fields;
    std::string separator;
    std::string fileName;
    Why why;
    Values values;  // when split
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

const SplitCase kCases[] = {
    {"ArtistTitle",
     {F::Artist, F::Title},
     " - ",
     "Nightfall - Blue Road.mp3",
     Why::Split,
     {{F::Artist, "Nightfall"}, {F::Title, "Blue Road"}}},
    {"Cyrillic",
     {F::Artist, F::Title},
     " - ",
     "Агата Кристи - Как на войне.MP3",
     Why::Split,
     {{F::Artist, "Агата Кристи"}, {F::Title, "Как на войне"}}},
    {"PartsLoseTheirBlanks",
     {F::Artist, F::Title},
     "-",
     "Кино - Звезда.mp3",
     Why::Split,
     {{F::Artist, "Кино"}, {F::Title, "Звезда"}}},
    // " - " cuts only where its blanks stand: a hyphen inside a field stays.
    {"AHyphenInsideAFieldWithABlankSeparator",
     {F::Artist, F::Title},
     " - ",
     "AC-DC - Back in Black.mp3",
     Why::Split,
     {{F::Artist, "AC-DC"}, {F::Title, "Back in Black"}}},
    {"TheSeparatorInsideTheOnlyFieldThatCanHoldIt",
     {F::Track, F::Title},
     "-",
     "05-Re-Mix.mp3",
     Why::Split,
     {{F::Track, "5"}, {F::Title, "Re-Mix"}}},
    {"TheSeparatorInsideOneOfTwoFields",
     {F::Artist, F::Title},
     "-",
     "AC-DC-Back in Black.mp3",
     Why::Ambiguous,
     {}},
    {"BlanksBetweenWordsAndFields",
     {F::Artist, F::Title},
     " ",
     "Pink Floyd Time.mp3",
     Why::Ambiguous,
     {}},
    {"TrackWithItsZero",
     {F::Track, F::Title},
     " ",
     "03 Intro.mp3",
     Why::Split,
     {{F::Track, "3"}, {F::Title, "Intro"}}},
    {"TrackWithoutZero",
     {F::Track, F::Title},
     " - ",
     "3 - Intro.mp3",
     Why::Split,
     {{F::Track, "3"}, {F::Title, "Intro"}}},
    {"TrackOfThreeDigits",
     {F::Track, F::Title},
     " - ",
     "003 - Intro.mp3",
     Why::Split,
     {{F::Track, "3"}, {F::Title, "Intro"}}},
    {"TrackZero",
     {F::Track, F::Title},
     " - ",
     "00 - Intro.mp3",
     Why::Split,
     {{F::Track, "0"}, {F::Title, "Intro"}}},
    // Composition leaves an empty track out with its separator: the track is left as it is.
    {"AnAbsentTrack",
     {F::Track, F::Artist, F::Title},
     " - ",
     "Кино - Звезда.mp3",
     Why::Split,
     {{F::Artist, "Кино"}, {F::Title, "Звезда"}}},
    {"NoTrackNumberTakesTheWholeName",
     {F::Track, F::Title},
     " - ",
     "Intro - Live.mp3",
     Why::Split,
     {{F::Title, "Intro - Live"}}},
    {"MoreNumbersCountFirst",
     {F::Disc, F::Track, F::Title},
     " - ",
     "1 - 05 - Song.mp3",
     Why::Split,
     {{F::Disc, "1"}, {F::Track, "5"}, {F::Title, "Song"}}},
    {"YearAndTrackToldApart",
     {F::Year, F::Track, F::Title},
     " - ",
     "07 - Song.mp3",
     Why::Split,
     {{F::Track, "7"}, {F::Title, "Song"}}},
    {"AYearOfFourDigits",
     {F::Artist, F::Year, F::Album},
     " - ",
     "Кино - 1988 - Группа крови.mp3",
     Why::Split,
     {{F::Artist, "Кино"}, {F::Year, "1988"}, {F::Album, "Группа крови"}}},
    {"TooFewParts",
     {F::Artist, F::Album, F::Title},
     " - ",
     "Кино - Звезда.mp3",
     Why::TooFewParts,
     {}},
    {"TooManyPartsForNumbers",
     {F::Track, F::Year},
     " - ",
     "01 - 1999 - 2000.mp3",
     Why::TooManyParts,
     {}},
    {"NoNumberWhereOneIsDue", {F::Track, F::Year}, " - ", "01 - Song.mp3", Why::NoNumber, {}},
    {"AnEmptyPart", {F::Artist, F::Title}, " - ", " - Звезда.mp3", Why::EmptyPart, {}},
    // A stream field's part is matched and gives no value.
    {"StreamFieldsTakeAPart",
     {F::Artist, F::Bitrate, F::Title},
     " - ",
     "Кино - 128 kbps - Звезда.mp3",
     Why::Split,
     {{F::Artist, "Кино"}, {F::Title, "Звезда"}}},
    {"AddedFields",
     {F::AlbumArtist, F::Disc, F::Composer},
     " _ ",
     "Сборник _ 2 _ Цой.mp3",
     Why::Split,
     {{F::AlbumArtist, "Сборник"}, {F::Disc, "2"}, {F::Composer, "Цой"}}},
    {"NoExtension",
     {F::Artist, F::Title},
     " - ",
     "Кино - Звезда",
     Why::Split,
     {{F::Artist, "Кино"}, {F::Title, "Звезда"}}},
    {"OneField", {F::Title}, " - ", "Кино - Звезда.mp3", Why::Split, {{F::Title, "Кино - Звезда"}}},
    {"NoFields", {}, " - ", "Кино - Звезда.mp3", Why::NoFields, {}},
    {"NoSeparator", {F::Artist, F::Title}, "", "КиноЗвезда.mp3", Why::NoSeparator, {}},
};

class SplitNameTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitNameTable, GivesTheValuesOfTheMasksFields) {
    const SplitCase& c = GetParam();
    const NameSplit split = SplitName(c.fileName, NameMask{c.fields, c.separator});
    EXPECT_EQ(split.why, c.why) << splitReason(split, "English");
    EXPECT_EQ(split.values, c.values);
    EXPECT_EQ(split.fields, static_cast<int>(c.fields.size()));
    // A name not split says why in both languages.
    for (const char* language : {"Russian", "English"})
        EXPECT_EQ(splitReason(split, language).empty(), split.split()) << language;
}

INSTANTIATE_TEST_SUITE_P(Names, SplitNameTable, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The longest name a file may have, all separators: every way is counted once, none is missed.
TEST(SplitName, ANameOfAsManyPartsAsAFileNameHolds) {
    std::string name;
    for (int i = 0; i < 125; ++i) name += i ? "-a" : "a";
    name += ".mp3";
    ASSERT_LE(name.size(), 255u);
    const NameMask text{{F::Artist, F::Album, F::Title, F::Comment}, "-"};
    EXPECT_EQ(SplitName(name, text).why, Why::Ambiguous);
    EXPECT_EQ(SplitName(name, text).parts, 125);
    const NameMask numbers{{F::Track, F::Title, F::Disc, F::Year}, "-"};
    EXPECT_EQ(SplitName(name, numbers).why, Why::Split);
    EXPECT_EQ(SplitName(name, numbers).values.size(), 1u);
    // Separators alone: runs of them are values of their own ("-"), in many ways.
    EXPECT_EQ(SplitName(std::string(251, '-') + ".mp3", text).why, Why::Ambiguous);
}

// A name composed by the mask splits back into the values it was composed from.
TEST(SplitName, TheMaskOfTheSettingsFileAsTheMaskBarShowsIt) {
    test::TempDir dir;
    const std::filesystem::path ini = dir / "tsm.ini";
    namespace keys = settings::keys;
    settings::write(ini, keys::Disc, "1");
    // Track, empty, Artist, Title; the list offers Disc after the six fields.
    const std::vector<Field> list = fieldList(ini);
    ASSERT_EQ(list.back(), Field::Disc);
    storeFieldSelection(ini, 1, 6);
    storeFieldSelection(ini, 2, 0);
    storeFieldSelection(ini, 3, 1);
    storeFieldSelection(ini, 4, static_cast<int>(list.size()) - 1);
    storeSeparator(ini, "-");  // stored so, but the box's position 1 counts as " - "
    MaskModel model = MaskModel::fromBar(FillMaskBar(ini, "Russian"));
    const SettingsMask source(ini);
    model.separatorSelected = 1;
    const NameMask withBox = NameMask::of(model, source);
    EXPECT_EQ(withBox.fields, (std::vector<Field>{F::Track, F::Artist, F::Disc}));
    EXPECT_EQ(withBox.separator, " - ");
    EXPECT_EQ(SplitName("07 - AC-DC - 2.mp3", withBox).values,
              (Values{{F::Track, "7"}, {F::Artist, "AC-DC"}, {F::Disc, "2"}}));
    model.separatorSelected = 2;
    const NameMask typed = NameMask::of(model, source);
    EXPECT_EQ(typed.separator, "-");
    EXPECT_EQ(SplitName("07-AC-DC-2.mp3", typed).why, Why::Split);
    EXPECT_EQ(SplitName("07-AC-DC-2.mp3", typed).values,
              (Values{{F::Track, "7"}, {F::Artist, "AC-DC"}, {F::Disc, "2"}}));
}

}  // namespace
}  // namespace tsm::rename
