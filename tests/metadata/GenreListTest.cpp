/*
 * Checks the genre table and the conversions between a genre's position in the list, its ID3v1
 * byte and its name. Position 0 is the blank entry for no genre, so a named genre's position is
 * its byte plus one. Byte 255 stands for no genre and maps to position 0 in both directions.
 */
#include <gtest/gtest.h>

#include "metadata/GenreList.h"

namespace tsm {
namespace {

TEST(GenreList, HasTheBlankEntryAndTheNamesInGenreNumberOrder) {
    const auto list = genreList();
    ASSERT_EQ(list.size(), 149u);
    // The blank entry is 69 spaces, not an empty string, although genreLabel(0) is empty.
    EXPECT_EQ(list[0], std::string(69, ' '));
    struct Anchor {
        int position;
        const char* name;
    };
    for (const Anchor& a : {Anchor{1, "Blues"},
                            {18, "Rock"},
                            {33, "Classical"},
                            {63, "Pop/Punk"},
                            {118, "power Ballad"},
                            {132, "indie"},
                            {148, "Synth Pop"}}) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(list[static_cast<std::size_t>(a.position)], a.name);
        EXPECT_EQ(genreName(a.position), a.name);
    }
}

TEST(GenreList, PositionsAndId3v1Bytes) {
    struct Row {
        int byte;
        int position;
    };
    // Bytes beyond the list of names are kept as positions beyond it; only 255 is no genre.
    for (const Row& r :
         {Row{0, 1}, {17, 18}, {147, 148}, {148, 149}, {200, 201}, {254, 255}, {255, 0}}) {
        SCOPED_TRACE(r.byte);
        EXPECT_EQ(genrePositionFromByte(static_cast<std::uint8_t>(r.byte)), r.position);
    }
    EXPECT_EQ(genreByteFromPosition(18), 17);
    EXPECT_EQ(genreByteFromPosition(1), 0);
    EXPECT_EQ(genreByteFromPosition(148), 147);
    // No genre is written as 255, which reads back as no genre rather than as "Blues".
    EXPECT_EQ(genreByteFromPosition(0), 255);
    EXPECT_EQ(genrePositionFromByte(genreByteFromPosition(0)), 0);
    EXPECT_EQ(genreByteFromPosition(151), 150);
    // Position 256 less one would be 255, the byte for no genre, so 255 is the last position with
    // a byte of its own.
    EXPECT_EQ(genreByteFromPosition(256), 255);
    EXPECT_EQ(genreByteFromPosition(-3), 255);
    EXPECT_EQ(genreLabel(18), "Rock");
    // A position without a name is labelled with its byte, hence 150 for 151.
    EXPECT_EQ(genreLabel(151), "(150)");
    EXPECT_EQ(genreLabel(0), "");
}

TEST(GenreList, LooksNamesUpWithoutRegardToCase) {
    EXPECT_EQ(genrePositionByName("rock"), 18);
    EXPECT_EQ(genrePositionByName("Power Ballad"), 118);
    EXPECT_EQ(genrePositionByName("No Such Genre"), std::nullopt);
    EXPECT_EQ(genrePositionByName(""), std::nullopt);
}

}  // namespace
}  // namespace tsm
