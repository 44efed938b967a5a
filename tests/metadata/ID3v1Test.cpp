/*
 * Checks how the 128-byte ID3v1 record at the end of a file is found, decoded, edited, rendered
 * and saved. Reading tests write built bytes to a temporary folder, load them into a fresh object
 * and compare the padded fields. Setter tests need no file and look at the getters or at single
 * bytes of render(). Saving runs in two stages, ID3v2 first and ID3v1 second, and the results are
 * compared byte for byte or read back. Messages raised by rejected input are collected in the
 * fixture's sink.
 */
#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesEqual;
using test::Mp3Builder;
using test::V1;

class ID3v1 : public ::testing::Test {
protected:
    // Writes the bytes as a file and reads it into a fresh object.
    clsID3v1 load(const Bytes& bytes, const std::string& name = "a.mp3") {
        // A second load under the same name replaces the file, which lets the loops reuse one name
        // for their rows.
        test::writeFile(dir / name, bytes);
        clsID3v1 tag;
        tag.set_FileName(dir / name);
        return tag;
    }
    // Both stages, without an ID3v2 tag, keeping (or removing) the ID3v1 tag set by `fill`.
    template <typename Fill>
    void save(const std::filesystem::path& file, Fill fill, bool keep = true) {
        // The path is given to this object alone. The two saving objects below get no file name,
        // so this call has to come first to make the file known to them.
        clsID3v2 reader;
        ASSERT_TRUE(reader.set_FileName(file).ok());
        clsID3v2 s2;
        clsID3v1 s1;
        ASSERT_TRUE(s2.SaveWithoutTag().ok());
        // The object starts out blank, so a field that `fill` leaves alone is saved blank,
        // whatever the file's record held before.
        fill(s1);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE((keep ? s1.Save() : s1.SaveWithoutTag()).ok());
    }

    test::TempDir dir;
    test::RecordingSink sink;
};

TEST_F(ID3v1, FilesTooShortOrWithoutMarkerHaveNoTag) {
    // A record takes 128 bytes, so 127 is the longest file that cannot hold one.
    for (std::size_t size : {0, 9, 127}) {
        SCOPED_TRACE(size);
        clsID3v1 tag = load(Bytes(size, 'T'));
        EXPECT_FALSE(tag.HasID3V1f());
        EXPECT_FALSE(tag.HasTag(dir / "a.mp3"));
    }
    Bytes lower = test::id3v1Record(V1{.title = "x"});
    // The marker is matched with regard to case: "tAG" is no record.
    lower[0] = 't';
    EXPECT_FALSE(load(lower).HasID3V1f());
    EXPECT_TRUE(load(test::id3v1Record(V1{})).HasID3V1f());
    // HasTag needs no file loaded first, and a missing file counts as one without a tag.
    EXPECT_FALSE(clsID3v1().HasTag(dir / "missing.mp3"));
}

// The letters may be a picture's or a text's bytes at the end of a tag that fills the file.
TEST_F(ID3v1, ARecordIsOnlyFoundAfterTheID3v2Tag) {
    // Builds a ten-byte ID3v2 header, then a body with the marker 128 bytes before its end. The
    // claimed size is split into four 7-bit groups, so 200 becomes 0, 0, 1, 72. With a body of 200
    // the file has 210 bytes and the marker sits at offset 82, inside the tag.
    auto tagOf = [](std::uint32_t claimed, std::size_t body) {
        Bytes bytes = {'I', 'D', '3', 3, 0, 0};
        for (int shift : {21, 14, 7, 0}) bytes.push_back((claimed >> shift) & 0x7F);
        bytes.resize(10 + body, 'x');
        std::copy_n("TAG", 3, bytes.end() - 128);
        return bytes;
    };
    EXPECT_FALSE(load(tagOf(200, 200)).HasID3V1f());
    Bytes followed = tagOf(200, 200);
    const Bytes record = test::id3v1Record(V1{.title = "after"});
    // The real record starts at offset 210, exactly where the ID3v2 tag ends, so it is found.
    followed.insert(followed.end(), record.begin(), record.end());
    EXPECT_EQ(load(followed).sTitle(), "after" + std::string(25, ' '));
    // A tag that claims more than the file holds is damaged and hides nothing.
    EXPECT_TRUE(load(tagOf(5000, 200)).HasID3V1f());
}

TEST_F(ID3v1, ReadsFieldsPaddedToTheirWidth) {
    Bytes record = test::id3v1Record(V1{.artist = "  Band ",
                                        .album = "Album",
                                        .year = "1999",
                                        .comment = "Nice",
                                        .track = 32,
                                        .genre = 0});
    // Zero bytes count as blanks: "Song" followed by 26 zero bytes.
    std::fill(record.begin() + 3, record.begin() + 33, 0);
    std::copy_n("Song", 4, record.begin() + 3);
    clsID3v1 tag = load(Mp3Builder().zeros(500).raw(record).build());
    ASSERT_TRUE(tag.HasID3V1f());
    EXPECT_EQ(tag.sTitle(), "Song" + std::string(26, ' '));
    // Blanks on both sides are trimmed before the field is padded again to 30.
    EXPECT_EQ(tag.sArtist(), "Band" + std::string(26, ' '));
    EXPECT_EQ(tag.sAlbum(), "Album" + std::string(25, ' '));
    EXPECT_EQ(tag.tYear(), "1999");
    // The zero byte and the track take the last two of the comment's 30 bytes, which leaves 28:
    // four letters and 24 blanks.
    EXPECT_EQ(tag.sComment(), "Nice" + std::string(24, ' '));
    // 32 is also the code of a space, but in the track byte it must be read as a number.
    EXPECT_EQ(tag.sTrack(), "32");
    EXPECT_EQ(tag.sGenre(), 1);  // Blues
}

TEST_F(ID3v1, TellsVersion10FromVersion11ByTheZeroByte) {
    const std::string thirty = "A comment of thirty characters";
    ASSERT_EQ(thirty.size(), 30u);
    // The comment starts at byte 97, so byte 125 holds its 29th character. A letter there instead
    // of zero means that the text runs on through byte 126 and that there is no track.
    clsID3v1 v10 = load(test::id3v1Record(V1{.comment = thirty, .track = -1}));
    EXPECT_EQ(v10.sComment(), thirty);
    EXPECT_EQ(v10.sTrack(), "");

    clsID3v1 v11 = load(test::id3v1Record(V1{.comment = "Short", .track = 7}));
    EXPECT_EQ(v11.sComment(), "Short" + std::string(23, ' '));
    EXPECT_EQ(v11.sTrack(), "7");
}

TEST_F(ID3v1, GenreBytesAndPositions) {
    struct Row {
        int byte;
        int position;
    };
    for (const Row& r : {Row{0, 1}, {17, 18}, {147, 148}, {148, 149}, {255, 0}}) {
        SCOPED_TRACE(r.byte);
        EXPECT_EQ(load(test::id3v1Record(V1{.genre = r.byte})).sGenre(), r.position);
    }
    // A genre beyond the list is written back as it was read.
    EXPECT_EQ(load(test::id3v1Record(V1{.genre = 150})).render()[127], 150);
    clsID3v1 tag;
    tag.set_sGenre(18);
    EXPECT_EQ(tag.render()[127], 17);
    tag.set_sGenre(0);
    EXPECT_EQ(tag.render()[127], 255);
    EXPECT_EQ(clsID3v1().sGenre(), 0);
}

TEST_F(ID3v1, TextSettersTrimAndCutToTheFieldWidth) {
    clsID3v1 tag;
    tag.set_sTitle(std::string(40, 'x'));
    EXPECT_EQ(tag.sTitle(), std::string(30, 'x'));
    tag.set_sArtist("   Band   ");
    EXPECT_EQ(tag.sArtist(), "Band" + std::string(26, ' '));
    tag.set_sComment(std::string(35, 'c'));
    EXPECT_EQ(tag.sComment(), std::string(30, 'c'));
    // Widths count code-page bytes: 30 Cyrillic letters fit, and read back as UTF-8.
    std::string cyrillic;
    // One letter more than fits. Each takes two bytes in UTF-8 but one in the code page, so the 30
    // that are kept read back as 60 bytes.
    for (int i = 0; i < 31; ++i) cyrillic += "Ж";
    tag.set_sAlbum(cyrillic);
    EXPECT_EQ(tag.render()[63], 0xC6);  // Ж in Windows-1251
    EXPECT_EQ(tag.sAlbum(), cyrillic.substr(0, 60));
    // Characters outside the code page become "?".
    const test::ScopedTagCodePage codePage(CodePageId::Windows1251);
    // One question mark replaces each character, not each of the eight UTF-8 bytes.
    tag.set_sTitle("Ñ日本");
    EXPECT_EQ(tag.sTitle(), "???" + std::string(27, ' '));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ID3v1, YearRule) {
    struct Row {
        const char* value;
        const char* stored;  // nullptr: rejected, the year stays "1984"
    };
    // The trimmed text must be a number as a whole or be empty. It is then cut or padded to four
    // characters without being reformatted, so "1e3" stays as typed and "19999" loses its last
    // digit.
    for (const Row& r : {Row{"2001", "2001"},
                         {"19999", "1999"},
                         {"-12", "-12 "},
                         {"   ", "    "},
                         {"", "    "},
                         {" 7 ", "7   "},
                         {"1.5", "1.5 "},
                         {"1e3", "1e3 "},
                         {"abcd", nullptr},
                         {"20 01", nullptr},
                         {"12a", nullptr}}) {
        SCOPED_TRACE(r.value);
        sink.clear();
        clsID3v1 tag;
        // A known year is set first, so that a rejected value can be told from one that clears the
        // field.
        tag.set_tYear("1984");
        tag.set_tYear(r.value);
        if (r.stored) {
            EXPECT_EQ(tag.tYear(), r.stored);
            EXPECT_TRUE(sink.messages.empty());
        } else {
            EXPECT_EQ(tag.tYear(), "1984");
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].textRussian, "В поле ' Год ' используйте только цифры !");
            EXPECT_EQ(sink.messages[0].textEnglish, sink.messages[0].textRussian);
            EXPECT_EQ(sink.messages[0].title, "Tunesmith:ID3v1");
            EXPECT_EQ(sink.messages[0].icon, MessageIcon::Critical);
        }
    }
}

TEST_F(ID3v1, TrackRule) {
    struct Row {
        const char* value;
        const char* stored;
        bool message;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding, so -0.4 passes as 0 while 255.5 becomes 256 and is refused. Zero means no track
    // and raises no message.
    for (const Row& r : {Row{"7", "7", false},
                         {"", "", false},
                         {"0", "", false},
                         {"255", "255", false},
                         {"2.5", "2", false},
                         {"3.5", "4", false},
                         {"-0.4", "", false},
                         {"300", "", true},
                         {"-1", "", true},
                         {"abc", "", true},
                         {"255.5", "", true}}) {
        SCOPED_TRACE(r.value);
        sink.clear();
        clsID3v1 tag;
        // Unlike the year, a rejected track does not keep the old value: the 9 is gone after
        // "300".
        tag.set_sTrack("9");
        tag.set_sTrack(r.value);
        EXPECT_EQ(tag.sTrack(), r.stored);
        // Without a comment this byte is zero whether or not a track is set.
        EXPECT_EQ(tag.render()[125], 0);
        if (r.message) {
            ASSERT_EQ(sink.texts(),
                      std::vector<std::string>{"В поле ' № трека ' используйте число 0-255"});
            EXPECT_EQ(sink.messages[0].title, "Tunesmith:ID3v1");
        } else {
            EXPECT_TRUE(sink.messages.empty());
        }
    }
}

TEST_F(ID3v1, RenderUsesThe30ByteCommentOnlyWithoutATrack) {
    clsID3v1 tag;
    tag.set_sComment(std::string(30, 'c'));
    Bytes r = tag.render();
    EXPECT_EQ(r[125], 'c');
    EXPECT_EQ(r[126], 'c');
    tag.set_sTrack("5");
    r = tag.render();
    // With a track the comment is cut to 28 bytes, 97 to 124, followed by the zero byte and the
    // number.
    EXPECT_EQ(r[124], 'c');
    EXPECT_EQ(r[125], 0);
    EXPECT_EQ(r[126], 5);
    tag.set_sTrack("");
    tag.set_sComment("short");
    r = tag.render();
    EXPECT_EQ(r[125], 0);
    EXPECT_EQ(r[126], 0);
    // The unused part of a short comment is filled with spaces, but bytes 125 and 126 stay zero,
    // so the record has the 1.1 layout even without a track.
    EXPECT_EQ(r[102], ' ');
}

TEST_F(ID3v1, SaveAppendsOrOverwritesTheRecord) {
    const auto file = dir / "a.mp3";
    const Bytes audio = Mp3Builder().mpegFrames(test::MpegSpec{}, 3).build();
    test::writeFile(file, audio);
    save(file, [](clsID3v1& t) {
        t.set_sTitle("Title");
        t.set_sTrack("3");
        t.set_sGenre(18);
    });
    Bytes saved = test::readFile(file);
    ASSERT_EQ(saved.size(), audio.size() + 128);
    // Appending must leave the audio before the record untouched.
    EXPECT_TRUE(bytesEqual(ByteView(saved).first(audio.size()), audio));
    clsID3v1 back;
    back.set_FileName(file);
    EXPECT_EQ(back.sTitle().substr(0, 5), "Title");
    EXPECT_EQ(back.sTrack(), "3");
    EXPECT_EQ(back.sGenre(), 18);

    // A file that has a record keeps its length.
    save(file, [](clsID3v1& t) { t.set_sTitle("Other"); });
    EXPECT_EQ(test::readFile(file).size(), saved.size());
    back.set_FileName(file);
    EXPECT_EQ(back.sTitle().substr(0, 5), "Other");
    // The second save set the title alone. The record is replaced as a whole, not merged, so the
    // earlier track and genre are gone.
    EXPECT_EQ(back.sTrack(), "");
    EXPECT_EQ(back.sGenre(), 0);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ID3v1, RemovingTheRecordShortensTheFile) {
    // An APEv2 tag before the record must stay at the file's end, where readers look for it.
    const Bytes audio = Mp3Builder()
                            .mpegFrames(test::MpegSpec{}, 2)
                            .raw(toBytes("APETAGEX (an APEv2 tag, as far as this test cares)"))
                            .build();
    // Without an ID3v2 tag the save changes the file in place; the removal of one makes a copy.
    for (const bool withId3v2 : {false, true}) {
        SCOPED_TRACE(withId3v2 ? "through a copy" : "in place");
        const auto file = dir / "a.mp3";
        Mp3Builder b;
        // The ID3v2 stage of the save removes this tag, so both rows must end with the same bytes.
        if (withId3v2) b.id3v2(3, {test::frame3("TIT2", test::text0("T"))});
        test::writeFile(file, b.raw(audio).id3v1(V1{.title = "T", .genre = 17}).build());
        save(
            file, [](clsID3v1&) {}, false);
        EXPECT_TRUE(bytesEqual(test::readFile(file), audio));
        clsID3v1 back;
        back.set_FileName(file);
        EXPECT_FALSE(back.HasID3V1f());
    }
}

TEST_F(ID3v1, RemovingTheRecordRemovesRecordsAppendedOneAfterAnother) {
    const auto file = dir / "a.mp3";
    const Bytes audio = Mp3Builder().mpegFrames(test::MpegSpec{}, 2).build();
    // If just the last 128 bytes were cut off, the older record would end the file and be read as
    // its tag.
    test::writeFile(
        file,
        Mp3Builder().raw(audio).id3v1(V1{.title = "Older"}).id3v1(V1{.title = "Newer"}).build());
    save(
        file, [](clsID3v1&) {}, false);
    EXPECT_TRUE(bytesEqual(test::readFile(file), audio));
}

// Taken as a header, the ten bytes would claim 84 more, the code of "T", and so end at offset 94.
// The record starts at offset 9 and would then seem to lie inside a tag.
TEST_F(ID3v1, AFewBytesBeforeTheRecordAreNoTagThatHidesIt) {
    // "ID3" and six more bytes, completed to a header by the record's first byte: no tag.
    EXPECT_TRUE(load(test::concat(
                         {test::bytesOf("ID3\x03\0\0\0\0\0"), test::id3v1Record(V1{.title = "T"})}))
                    .HasID3V1f());
}

TEST_F(ID3v1, ReadingAFileWithoutATagForgetsTheLastOne) {
    clsID3v1 tag =
        load(test::id3v1Record(V1{.title = "Old", .year = "1990", .track = 4, .genre = 3}));
    ASSERT_TRUE(tag.HasID3V1f());
    // Long enough for a record but without the marker, so the reused object has to reset its
    // fields: texts to blanks of full width, the track to empty, the genre to 0.
    test::writeFile(dir / "b.mp3", Bytes(300, 0));
    tag.set_FileName(dir / "b.mp3");
    EXPECT_FALSE(tag.HasID3V1f());
    EXPECT_EQ(tag.sTitle(), std::string(30, ' '));
    EXPECT_EQ(tag.tYear(), "    ");
    EXPECT_EQ(tag.sTrack(), "");
    EXPECT_EQ(tag.sGenre(), 0);
}

TEST_F(ID3v1, CodePageDecidesHowBytesRead) {
    const Bytes record = test::id3v1Record(V1{.title = "\xC0\xE1\xE2"});  // "Абв" in 1251
    const test::ScopedTagCodePage codePage(CodePageId::Windows1251);
    // Three letters of two UTF-8 bytes each, hence six.
    EXPECT_EQ(load(record).sTitle().substr(0, 6), "Абв");
    setTagCodePage(CodePageId::Windows1252);
    EXPECT_EQ(load(record).sTitle().substr(0, 6), "Àáâ");
}

TEST_F(ID3v1, AutomaticReadsAndWritesEachFieldInItsOwnCodePage) {
    // A Cyrillic title in Windows-1251 beside Latin-1 fields, as a file tagged by two programs.
    const Bytes record =
        test::id3v1Record(V1{.title = "\xCD\xEE\xF7\xED\xEE\xE9 \xEF\xEE\xE5\xE7\xE4",
                             .artist = "Bj\xF6rk",
                             .album = "\xC0 la carte",
                             .comment = "\xDF \xE8 \xF2\xFB"});
    const test::ScopedTagCodePage codePage(CodePageId::Automatic);
    clsID3v1 tag = load(record);
    // Padding counts characters: twelve and 18 blanks make 30, although the text alone takes 23
    // bytes in UTF-8.
    EXPECT_EQ(tag.sTitle(), "Ночной поезд" + std::string(18, ' '));
    EXPECT_EQ(tag.sArtist(), "Björk" + std::string(25, ' '));
    EXPECT_EQ(tag.sAlbum(), "À la carte" + std::string(20, ' '));
    // The Latin fields beside it do not sway the choice: here the byte DF reads as a Cyrillic
    // letter.
    EXPECT_EQ(tag.sComment(), "Я и ты" + std::string(22, ' '));

    tag.set_sTitle("Mötley Crüe");
    tag.set_sArtist("Ария");
    const Bytes bytes = tag.render();
    // The literal is split because a hex escape takes in as many hex digits as follow, and the
    // final "e" would be read as part of FC.
    const Bytes latin1 = test::bytesOf(
        "M\xF6tley Cr\xFC"
        "e");
    const Bytes cp1251 = test::bytesOf("\xC0\xF0\xE8\xFF");
    // The title starts at byte 3 and the artist at byte 33; each is encoded in the page that suits
    // its own text.
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(3, latin1.size()), latin1));
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(33, cp1251.size()), cp1251));
    EXPECT_EQ(tag.sTitle().substr(0, 13), "Mötley Crüe");
    EXPECT_EQ(tag.sArtist().substr(0, 8), "Ария");
}

}  // namespace
}  // namespace tsm
