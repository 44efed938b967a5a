// The mask bar's model on real settings files: the field lists the [AddField] flags offer, the
// texts in both languages, the stored selections and separator, and what the handlers store.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rename/MaskModel.h"
#include "settings/SettingsKeys.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using test::TempDir;

// The order matters as much as the texts, since a box stores the position: Empty is 0, the six tag
// fields are 1 to 6, and the ten added fields take 7 to 16 when all of them are offered.
const std::vector<std::string> kRussianFields = {"Пусто",
                                                 "Исполнитель",
                                                 "Альбом",
                                                 "Песня",
                                                 "Комментарий",
                                                 "Год выхода",
                                                 "№ трека",
                                                 "Композитор",
                                                 "Первый исполнитель",
                                                 "Авторские права",
                                                 "Оцифровано",
                                                 "Битрейт",
                                                 "Режим",
                                                 "Частота",
                                                 "Длительность",
                                                 "Исполнитель альбома",
                                                 "№ диска"};
// Same order as the Russian list, so a stored position means the same field after a change of
// language.
const std::vector<std::string> kEnglishFields = {
    "Empty", "Artist",   "Album",    "Title",        "Comment",    "Year",
    "Track", "Composer", "Original", "Copyright",    "Encoded by", "Bitrate",
    "Mode",  "Freq",     "Duration", "Album artist", "Disc"};

// Only switches flags on. Flags written earlier stay, so a test that needs an exact set starts
// with a fresh file. The order of the keys has no effect on the order of the list.
void offer(const fs::path& file, const std::vector<const settings::Key*>& added) {
    for (const settings::Key* key : added) settings::write(file, *key, "1");
}

TEST(MaskModel, TheAddedFieldsFollowTheSixTagFieldsWithoutGaps) {
    struct Row {
        const char* name;
        std::vector<const settings::Key*> offered;
        std::vector<Field> expected;  // after Empty and the six tag fields
    };
    // Added fields close up behind Track: Bitrate stands at 7 when offered alone and at 8 when
    // Composer is offered too. The row with all of them writes its flags in reverse, which shows
    // that the list's order is fixed and does not follow the order of writing.
    const Row rows[] = {
        {"none", {}, {}},
        {"composer and bitrate",
         {&keys::Composer, &keys::Bitrate},
         {Field::Composer, Field::Bitrate}},
        {"bitrate without composer", {&keys::Bitrate}, {Field::Bitrate}},
        {"all, in their order",
         {&keys::Disc, &keys::AlbumArtist, &keys::Duration, &keys::Freq, &keys::Mode,
          &keys::Bitrate, &keys::Encoded, &keys::Copyright, &keys::Original, &keys::Composer},
         {Field::Composer, Field::Original, Field::Copyright, Field::Encoded, Field::Bitrate,
          Field::Mode, Field::Freq, Field::Duration, Field::AlbumArtist, Field::Disc}},
        // Added after the stream fields, so that offering them moves no position stored before.
        {"album artist and disc after bitrate",
         {&keys::AlbumArtist, &keys::Bitrate, &keys::Disc},
         {Field::Bitrate, Field::AlbumArtist, Field::Disc}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, because the flags of the row before would otherwise still be
        // offered.
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        offer(file, row.offered);
        std::vector<Field> expected = {Field::Empty,   Field::Artist, Field::Album, Field::Title,
                                       Field::Comment, Field::Year,   Field::Track};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(fieldList(file), expected);
        for (const char* language : {"Russian", "English"}) {
            const MaskBar bar = FillMaskBar(file, language);
            for (std::size_t slot = 0; slot < 4; ++slot) {
                // The fields do not depend on the language, and all four boxes offer the same
                // list.
                EXPECT_EQ(bar.fields[slot], expected);
                // Texts and fields are parallel lists: the position picked among the texts is
                // looked up among the fields, so their lengths must agree.
                ASSERT_EQ(bar.fieldLists[slot].size(), expected.size());
            }
        }
    }
}

TEST(MaskModel, AFlagCountsOnlyWhenItIsExactlyOne) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    settings::write(file, keys::Composer, "True");
    settings::write(file, keys::Original, "2");
    settings::write(file, keys::Bitrate, "1");
    EXPECT_EQ(fieldList(file).back(), Field::Bitrate);
    // Seven fields that need no flag plus Bitrate make eight. "True" and "2" count as off.
    EXPECT_EQ(fieldList(file).size(), 8u);
}

TEST(MaskModel, TextsInBothLanguages) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // All ten flags are on, so the lists can be compared whole with the two constants above.
    offer(file, {&keys::Composer, &keys::Original, &keys::Copyright, &keys::Encoded, &keys::Bitrate,
                 &keys::Mode, &keys::Freq, &keys::Duration, &keys::AlbumArtist, &keys::Disc});
    const MaskBar russian = FillMaskBar(file, "Russian");
    const MaskBar english = FillMaskBar(file, "English");
    for (std::size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(russian.fieldLists[slot], kRussianFields);
        EXPECT_EQ(english.fieldLists[slot], kEnglishFields);
    }
    EXPECT_EQ(russian.separators, (std::vector<std::string>{"Пробел", " - ", "-", ",", ";"}));
    EXPECT_EQ(english.separators, (std::vector<std::string>{"Space", " - ", "-", ",", ";"}));
    EXPECT_EQ(russian.fieldToolTip, "Заполните маску имени файлов");
    EXPECT_EQ(english.fieldToolTip, "Fill the mask of file name");
    EXPECT_EQ(russian.separatorToolTip, "Выберите разделитель или введите свой");
    EXPECT_EQ(english.separatorToolTip, "Choose split or enter your own");

    // For a language other than these two the boxes get no texts, even though all the fields are
    // offered in the file.
    const MaskBar other = FillMaskBar(file, "German");
    for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_TRUE(other.fieldLists[slot].empty());
}

TEST(MaskModel, StoredPositionsSelectTheirFieldWhenTheyAreInTheList) {
    struct Row {
        const char* stored;
        std::optional<int> selected;
    };
    // Seven fields without added ones: positions 0 to 6.
    const Row rows[] = {{"0", 0},
                        {"3", 3},
                        {"6", 6},
                        {"7", std::nullopt},
                        {"99", std::nullopt},
                        {"-1", std::nullopt},
                        {"2.5", std::nullopt},
                        {"abc", std::nullopt},
                        {"", std::nullopt}};
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.stored + "\"");
        // Index 1 is the second box. Each write replaces the value of the row before, so one file
        // serves all rows, and the first box must keep its default throughout.
        settings::write(file, keys::MaskPart[1], row.stored);
        const MaskBar bar = FillMaskBar(file, "English");
        // A position outside 0 to 6 or a text that is not a whole number selects nothing. It is
        // neither moved to the nearest position nor cut short: "2.5" does not become 2, and "7"
        // would need an added field.
        EXPECT_EQ(bar.selected[1], row.selected);
        EXPECT_EQ(bar.selected[0], 0);  // the default "0"
    }
}

TEST(MaskModel, TheStoredSeparatorInTheBox) {
    struct Row {
        const char* name;
        std::optional<std::string> stored;  // nullopt: no key; "Part5=..." the line as it stands
        const char* language;
        std::string text;
        std::optional<int> selected;
    };
    // Positions in the separator list: the word for a blank 0, " - " 1, "-" 2, "," 3 and ";" 4.
    // The word for a blank is recognised in either language and shown in the bar's own. A
    // separator that is not in the list still appears as text, with no position selected.
    const Row rows[] = {
        {"default", std::nullopt, "Russian", " - ", 1},
        {"Space in Russian", "Space", "Russian", "Пробел", 0},
        {"Пробел in English", "Пробел", "English", "Space", 0},
        {"Space in English", "Space", "English", "Space", 0},
        {"a stored \" - \" keeps its blanks", " - ", "English", " - ", 1},
        {"a \" - \" an earlier version stored reads as \"-\"", "Part5= - ", "English", "-", 2},
        {"semicolon", ";", "Russian", ";", 4},
        {"one of the user's own", "xyz", "English", "xyz", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        // Such a row is written to the file by hand, since storeSeparator would protect the
        // blanks. Read back without that protection, " - " loses them and becomes "-", position 2.
        // The first row writes no file at all and gets the defaults.
        if (row.stored && row.stored->starts_with("Part5="))
            test::writeFile(file, "[Mask]\n" + *row.stored + "\n");
        else if (row.stored)
            storeSeparator(file, *row.stored);
        const MaskBar bar = FillMaskBar(file, row.language);
        EXPECT_EQ(bar.separatorText, row.text);
        EXPECT_EQ(bar.separatorSelected, row.selected);
    }
}

TEST(MaskModel, TheHandlersStoreAtOnce) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // Each box gets a different position, 3 to 6, so values stored under the wrong box would be
    // noticed. Boxes count from 1 and the keys from 0. The positions all fit the list without
    // added fields, so the bar filled afterwards can select them.
    for (int box = 1; box <= 4; ++box) {
        storeFieldSelection(file, box, box + 2);
        EXPECT_EQ(settings::read(file, keys::MaskPart[static_cast<std::size_t>(box - 1)]),
                  std::to_string(box + 2));
    }
    const MaskBar bar = FillMaskBar(file, "Russian");
    EXPECT_EQ(bar.selected, (std::array<std::optional<int>, 4>{3, 4, 5, 6}));

    // A semicolon can begin a comment in an ini file and blanks at the ends are easily trimmed, so
    // both of these texts have to come back unchanged.
    storeSeparator(file, ";;");
    EXPECT_EQ(settings::read(file, keys::MaskPart[4]), ";;");
    storeSeparator(file, " _ ");
    EXPECT_EQ(settings::read(file, keys::MaskPart[4]), " _ ");
    // Both words stand for a single blank whatever the bar's language, so a file stored under one
    // language keeps working under the other.
    EXPECT_EQ(separatorFromStored("Space"), " ");
    EXPECT_EQ(separatorFromStored("Пробел"), " ");
}

}  // namespace
}  // namespace tsm::rename
