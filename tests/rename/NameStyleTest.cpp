// The tidying of composed names: the letter cases (Latin and Cyrillic, words across fields), the
// table of replaced characters with its stored form in the settings file, and the cut of a name
// too long for the file system at a UTF-8 character boundary; then all of it through
// ComposeName on files built in code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Unicode.h"
#include "rename/ComposeName.h"
#include "rename/MaskModel.h"
#include "rename/NameStyle.h"
#include "settings/SettingsKeys.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;

std::string cased(std::vector<std::string> pieces, NameCase nameCase) {
    applyCase(pieces, nameCase);
    std::string out;
    for (const std::string& p : pieces) out += p + "|";
    return out;
}

TEST(NameStyle, LetterCases) {
    struct Row {
        const char* name;
        std::vector<std::string> pieces;
        NameCase nameCase;
        std::string expected;  // the pieces, each followed by "|"
    };
    const std::vector<Row> rows = {
        {"as in the tags",
         {"AC/DC", " - ", "бЕЗ имени"},
         NameCase::AsTagged,
         "AC/DC| - |бЕЗ имени|"},
        {"title, Latin",
         {"the BEATLES", " - ", "let it be"},
         NameCase::Title,
         "The Beatles| - |Let It Be|"},
        {"title, Cyrillic and Ё",
         {"кино", " - ", "ЁЛКА В ЛЕСУ"},
         NameCase::Title,
         "Кино| - |Ёлка В Лесу|"},
        {"title: apostrophes and digits stay inside words",
         {"don't stop", "_", "2nd TIME"},
         NameCase::Title,
         "Don't Stop|_|2nd Time|"},
        {"title: a word goes on across pieces", {"ab", "cd"}, NameCase::Title, "Ab|cd|"},
        {"title: punctuation starts words",
         {"ac/dc", " (live)"},
         NameCase::Title,
         "Ac/Dc| (Live)|"},
        {"lower", {"Группа КРОВИ", " - ", "ÀÉÎ"}, NameCase::Lower, "группа крови| - |àéî|"},
        {"upper", {"группа крови", " - ", "straße"}, NameCase::Upper, "ГРУППА КРОВИ| - |STRAßE|"},
        {"first letter, in the first piece with a letter",
         {"07", " ", "ЗВЕЗДА по Имени"},
         NameCase::Sentence,
         "07| |Звезда по имени|"},
        {"first letter: Greek", {"ΣΟΦΊΑ"}, NameCase::Sentence, "Σοφία|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cased(row.pieces, row.nameCase), row.expected);
    }
    for (NameCase c : everyNameCase()) EXPECT_EQ(nameCaseFromKeyword(nameCaseKeyword(c)), c);
    EXPECT_EQ(nameCaseFromKeyword("Title"), std::nullopt);
}

TEST(NameStyle, ReplacementTables) {
    const ReplacementTable standard;
    EXPECT_EQ(standard.apply("Rock/Roll: Live? <\"a\\b*c|d\">"), "Rock-Roll- Live- --a-b-c-d--");
    EXPECT_EQ(standard.stored(), "/-/\\-/:-/*-/?-/<-/>-/|-/\"-");
    EXPECT_EQ(keys::Replace.defaultValue, standard.stored());

    ReplacementTable chosen;
    chosen.set(':', " -");
    chosen.set('?', "");
    chosen.set('/', "+");
    chosen.set(U'ё', "е");
    chosen.set(' ', "_");
    chosen.set('*', "*");  // a character mapped to itself stays
    EXPECT_EQ(chosen.apply("Rock/Roll: Live?*"), "Rock+Roll -_Live*");
    EXPECT_EQ(chosen.apply("Ёлка ёж"), "Ёлка_еж");

    // A table without "/" or a control character still keeps them out of names; bytes that are
    // no UTF-8 stay as they are.
    const ReplacementTable none{std::vector<Replacement>{}};
    EXPECT_EQ(none.apply("a/b\tc:d\xff"), "a-b-c:d\xff");

    // Stored and read back, also through the settings file, where the blanks at a value's ends
    // and quotes around it would otherwise be lost.
    test::TempDir dir;
    const fs::path ini = dir / "tsm.ini";
    const std::vector<ReplacementTable> tables = {
        standard,
        chosen,
        none,
        ReplacementTable({{'"', "'"}, {'<', "«"}, {'>', "» "}}),
        ReplacementTable({{' ', " "}, {'\'', "\""}}),
    };
    for (const ReplacementTable& table : tables) {
        SCOPED_TRACE(table.stored());
        EXPECT_EQ(ReplacementTable::fromStored(table.stored()), table);
        settings::write(ini, keys::Replace, table.stored());
        EXPECT_EQ(NameStyle::fromSettings(ini).replacements, table);
    }
    EXPECT_EQ(ReplacementTable::fromStored("?/:\x01"), std::nullopt);
    EXPECT_EQ(ReplacementTable::fromStored("\x01-"), std::nullopt);
    EXPECT_EQ(ReplacementTable::fromStored("\xff-"), std::nullopt);
    settings::write(ini, keys::Replace, "\x01-");
    EXPECT_EQ(NameStyle::fromSettings(ini).replacements, standard);  // the default

    EXPECT_EQ(replacementProblem("?", "", false), "");
    EXPECT_EQ(replacementProblem("ё", "е", true), "");
    EXPECT_NE(replacementProblem("ab", "-", false), "");
    EXPECT_NE(replacementProblem("", "-", false), "");
    EXPECT_NE(replacementProblem("\t", "-", false), "");
    EXPECT_NE(replacementProblem(":", "a/b", false), "");
}

TEST(NameStyle, ALongNameIsCutAtACharacterBoundaryBeforeItsExtension) {
    struct Row {
        const char* name;
        std::string stem;
        std::size_t limit;
        std::string expected;
    };
    const std::string sixty = [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "ж";  // two bytes each
        return s;
    }();
    const std::vector<Row> rows = {
        {"fits", "Кино", 255, "Кино.mp3"},
        {"exactly at the limit", std::string(251, 'a'), 255, std::string(251, 'a') + ".mp3"},
        {"one byte over", std::string(252, 'a'), 255, std::string(251, 'a') + ".mp3"},
        {"Cyrillic, cut between characters", sixty, 122, sixty.substr(0, 118) + ".mp3"},
        // The limit falls in the middle of a character, which goes whole.
        {"Cyrillic, cut in a character", sixty, 123, sixty.substr(0, 118) + ".mp3"},
        {"ASCII before it", "a" + sixty, 124, "a" + sixty.substr(0, 118) + ".mp3"},
        {"blanks left at the end go", std::string(248, 'a') + "   b", 255,
         std::string(248, 'a') + ".mp3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fitted = fitName(row.stem, ".mp3", row.limit);
        EXPECT_EQ(fitted, row.expected);
        EXPECT_LE(fitted.size(), row.limit);
        EXPECT_TRUE(unicode::isValidUtf8(fitted));
    }
    test::TempDir dir;
    EXPECT_EQ(nameLimit(dir.path()), 255u);  // ext4, tmpfs
}

class StyledComposeTest : public ::testing::Test {
protected:
    StyledComposeTest() {
        storeFieldSelection(m_ini, 1, 1);  // artist
        storeFieldSelection(m_ini, 2, 3);  // title
        storeSeparator(m_ini, " - ");
        m_mask = MaskModel::fromBar(FillMaskBar(m_ini, "Russian"));
    }
    fs::path song(std::string_view artist, std::string_view title) {
        const fs::path path = m_dir / "song.mp3";
        test::writeFile(path, test::Mp3Builder()
                                  .id3v2(3, {test::frame3("TPE1", test::textUtf16(artist)),
                                             test::frame3("TIT2", test::textUtf16(title))})
                                  .mpegFrames(test::MpegSpec{}, 3)
                                  .build());
        return path;
    }
    std::string compose(const fs::path& file, const NameStyle& style, std::size_t limit = 0) {
        auto composed = ComposeName(file, m_mask, SettingsMask(m_ini), style, limit);
        return composed.ok() ? composed->filename().string() : "!";
    }

    test::TempDir m_dir;
    fs::path m_ini = m_dir / "tsm.ini";
    MaskModel m_mask;
};

TEST_F(StyledComposeTest, TheStyleTidiesTheComposedName) {
    NameStyle chosen;
    chosen.nameCase = NameCase::Title;
    chosen.replacements.set(':', " -");
    chosen.replacements.set('?', "");
    const fs::path file = song("NIGHTFALL", "rock/roll: live?");
    EXPECT_EQ(compose(file, NameStyle{}), "NIGHTFALL - rock-roll- live-.mp3");
    EXPECT_EQ(compose(file, chosen), "Nightfall - Rock-Roll - Live.mp3");

    // A field the table empties goes with its separator; a separator replaced by a longer text
    // is cut whole at the end.
    storeSeparator(m_ini, ":");
    m_mask = MaskModel::fromBar(FillMaskBar(m_ini, "Russian"));
    EXPECT_EQ(compose(song("?", "Blue Road"), chosen), "Blue Road.mp3");
    EXPECT_EQ(compose(song("Кино", "Звезда"), chosen), "Кино -Звезда.mp3");
    // A name that the table empties wholly keeps the file's path.
    EXPECT_EQ(compose(song("??", "?"), chosen), "song.mp3");

    // The settings' style is the one the options store.
    settings::write(m_ini, keys::NameCase, "upper");
    settings::write(m_ini, keys::Replace, chosen.replacements.stored());
    const NameStyle stored = NameStyle::fromSettings(m_ini);
    EXPECT_EQ(stored.nameCase, NameCase::Upper);
    EXPECT_EQ(stored.replacements, chosen.replacements);
    settings::write(m_ini, keys::NameCase, "Shouting");
    EXPECT_EQ(NameStyle::fromSettings(m_ini).nameCase, NameCase::AsTagged);
}

TEST_F(StyledComposeTest, ANameTooLongIsCutToTheBytesTheFileSystemAllows) {
    std::string title;
    for (int i = 0; i < 150; ++i) title += "я";  // 300 bytes
    const fs::path file = song("Кино", title);
    const std::string name = compose(file, NameStyle{});
    EXPECT_EQ(name.size(), 255u);  // "Кино - " is 11 bytes: 11 + 240 + ".mp3"
    EXPECT_EQ(name, "Кино - " + title.substr(0, 240) + ".mp3");
    EXPECT_TRUE(unicode::isValidUtf8(name));
    // A smaller limit cuts in the middle of a character: the character goes whole.
    EXPECT_EQ(compose(file, NameStyle{}, 20), "Кино - яя.mp3");
}

}  // namespace
}  // namespace tsm::rename
