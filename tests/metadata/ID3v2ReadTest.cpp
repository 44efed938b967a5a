#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/CodePage.h"
#include "base/Unicode.h"
#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v2.h"
#include "support/Mp3Builder.h"
#include "support/TestClock.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesEqual;
using test::bytesOf;
using test::concat;
using test::frame2;
using test::frame3;
using test::frame3SevenBit;
using test::frame4;
using test::Mp3Builder;
using test::text0;
using test::textUtf16;
using test::textUtf8;

// String terminators: one zero byte after single-byte and UTF-8 text, two after UTF-16.
const Bytes kZero{0};
const Bytes kZero2{0, 0};

class ID3v2Read : public ::testing::Test {
protected:
    // Objects loaded earlier keep the values they read when a later load overwrites the file, so a
    // test may go on asking them.
    clsID3v2 load(const Bytes& bytes, const std::string& name = "song.mp3") {
        test::writeFile(dir / name, bytes);
        clsID3v2 tag;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // functions returning void. After a failed read the test therefore goes on with the tag as
        // it is.
        EXPECT_TRUE(tag.set_FileName(dir / name).ok());
        return tag;
    }
    // Joins the frames unchecked, so callers can also pass raw bytes such as an extended header or
    // a damaged frame. `flags` is the flag byte of the tag header, not of a frame.
    clsID3v2 loadFrames(int major, const std::vector<Bytes>& frames, std::size_t padding = 0,
                        std::uint8_t flags = 0) {
        return load(Mp3Builder().id3v2(major, frames, padding, flags).mpegFrames({}, 2).build());
    }
    test::TempDir dir;
};

TEST_F(ID3v2Read, TagPresenceAndSize) {
    // A header that declares zero bytes counts as no tag at all: even the version reads 0,
    // although the header says 3.
    clsID3v2 empty = load(Mp3Builder().raw(test::tagHeader(3, 0)).mpegFrames({}, 2).build());
    EXPECT_FALSE(empty.HasID3V2f());
    EXPECT_EQ(empty.HSize(), 0u);
    EXPECT_EQ(empty.version(), 0);

    Bytes header = test::tagHeader(3, 0);
    // The tag size holds seven bits per byte: 2 * 128 + 1 = 257. Read as a plain number the same
    // bytes would give 513.
    header[6] = 0, header[7] = 0, header[8] = 2, header[9] = 1;  // 257
    // The declared size leaves out the ten header bytes, so the file must be 267 bytes long to
    // hold the whole tag.
    header.resize(10 + 257, 0);
    clsID3v2 sized = load(header);
    EXPECT_TRUE(sized.HasID3V2f());
    EXPECT_EQ(sized.HSize(), 257u);

    // A tag area of zero bytes, or one starting with what is not a frame: a tag without values.
    clsID3v2 zeros = loadFrames(3, {}, 200);
    EXPECT_TRUE(zeros.HasID3V2f());
    EXPECT_EQ(zeros.tTitle(), "");
    EXPECT_EQ(loadFrames(3, {bytesOf("\x01\x02garbage")}, 50).tTitle(), "");

    EXPECT_FALSE(load(Mp3Builder().mpegFrames({}, 2).build()).HasID3V2f());
    clsID3v2 none;
    EXPECT_FALSE(none.set_FileName(dir / "missing.mp3").ok());
    // The name is taken over even when the file cannot be read.
    EXPECT_EQ(none.FileName(), dir / "missing.mp3");
}

TEST_F(ID3v2Read, TextFramesInEveryEncoding) {
    struct Row {
        const char* name;
        Bytes payload;
        std::string expected;
    };
    const Bytes utf16be = concat({Bytes{2}, unicode::encodeUtf16WithBom("x")});
    Bytes be{2};
    for (char32_t c : std::u32string(U"Группа"))
        be.insert(be.end(), {std::uint8_t(c >> 8), std::uint8_t(c)});
    const Row rows[] = {
        {"latin", text0("Band"), "Band"},
        {"terminated", text0(std::string("Band\0", 5)), "Band"},
        {"code page", text0("\xC3\xF0\xF3\xEF\xEF\xE0"), "Группа"},
        {"utf-16 with BOM", textUtf16("Группа"), "Группа"},
        {"utf-16 terminated", concat({textUtf16("Группа"), kZero2}), "Группа"},
        {"utf-16 big-endian BOM", concat({Bytes{1, 0xFE, 0xFF, 0x04, 0x13}}), "Г"},
        {"utf-16BE", be, "Группа"},
        {"utf-8", textUtf8("Группа"), "Группа"},
        {"utf-8 terminated", concat({textUtf8("Группа"), kZero}), "Группа"},
        {"invalid utf-8", Bytes{3, 'a', 0xC3, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"encoding byte only", Bytes{0}, ""},
        {"empty payload", Bytes{}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(loadFrames(3, {frame3("TPE1", r.payload)}).tArtist(), r.expected);
    }
}

TEST_F(ID3v2Read, MapsTheKnownFrames) {
    clsID3v2 t = loadFrames(
        3, {
               frame3("TPE1", text0("Artist")),
               frame3("TALB", text0("Album")),
               frame3("TIT2", text0("Title")),
               frame3("TYER", text0("1999")),
               frame3("TRCK", text0("3/12")),
               frame3("TCOM", text0("Composer")),
               frame3("TOPE", text0("Original")),
               frame3("TCOP", text0("Copyright")),
               frame3("TENC", text0("Encoder")),
               frame3("TCON", text0("(17)Rock")),
               frame3("TPE2", textUtf16("Кино")),
               frame3("TPOS", text0("1/2")),
               frame3("COMM", concat({text0("eng"), kZero, bytesOf("A comment   ")})),
               frame3("USLT", concat({text0("eng"), kZero, bytesOf("Line 1\r\nLine 2")})),
               frame3("WXXX", concat({text0(""), kZero, bytesOf("http://example.org/")})),
           });
    EXPECT_EQ(t.tArtist(), "Artist");
    EXPECT_EQ(t.tAlbum(), "Album");
    EXPECT_EQ(t.tTitle(), "Title");
    EXPECT_EQ(t.tYear(), "1999");
    EXPECT_EQ(t.tTrack(), "3/12");
    EXPECT_EQ(t.tComposer(), "Composer");
    EXPECT_EQ(t.tOriginal(), "Original");
    EXPECT_EQ(t.tCopyright(), "Copyright");
    EXPECT_EQ(t.tEncoded(), "Encoder");
    EXPECT_EQ(t.tAlbumArtist(), "Кино");
    EXPECT_EQ(t.tDisc(), "1/2");
    EXPECT_EQ(t.nGenreStandart(), 18);
    EXPECT_EQ(t.tGenreUser(), "Rock");
    EXPECT_EQ(t.cComment(), "A comment");
    EXPECT_EQ(t.iText(), "Line 1\r\nLine 2");
    EXPECT_EQ(t.wUrl(), "http://example.org/");
    EXPECT_EQ(t.version(), 3);
}

TEST_F(ID3v2Read, GenreTexts) {
    struct Row {
        const char* text;
        int position;
        const char* user;
    };
    // A name of the list is the standard genre; a number beyond the list is kept as a position
    // beyond it; of several genres the first is shown, the others kept (see the write tests).
    for (const Row& r : {Row{"(17)Rock", 18, "Rock"},
                         {"Rock", 18, ""},
                         {"rock", 18, ""},
                         {"Synthwave", 0, "Synthwave"},
                         {"(-1)", 0, ""},
                         {"(-1)Rock (Live)", 0, "Rock (Live)"},
                         {"(17) Rock", 18, " Rock"},
                         {"(147)", 148, ""},
                         {"(148)", 149, ""},
                         {"(150)", 151, ""},
                         {"( 17 )", 18, ""},
                         {"(abc)x", 0, "(abc)x"},
                         {"17", 18, ""},
                         {"(0)(1)", 1, ""},
                         {"(RX)(17)", 0, ""},
                         {"a)(3", 0, "a)(3"},
                         {"", 0, ""},
                         // Brackets without a genre number belong to the name; "((" is the
                         // escape of a name that begins with "(".
                         {"Rock (live)", 0, "Rock (live)"},
                         {"Hip-Hop (old)", 0, "Hip-Hop (old)"},
                         {"((Live) Rock", 0, "(Live) Rock"},
                         {"(Live) Rock", 0, "(Live) Rock"},
                         {"(17)((Live)", 18, "(Live)"}}) {
        SCOPED_TRACE(r.text);
        clsID3v2 t = loadFrames(3, {frame3("TCON", text0(r.text))});
        EXPECT_EQ(t.nGenreStandart(), r.position);
        EXPECT_EQ(t.tGenreUser(), r.user);
    }
}

TEST_F(ID3v2Read, UnderAutomaticEachTextOfCodePageBytesReadsInItsOwnPage) {
    // Frames of a file tagged by two programs, and lyrics whose description and text differ.
    const test::ScopedTagCodePage codePage(CodePageId::Automatic);
    clsID3v2 t = loadFrames(
        3, {frame3("TIT2", text0("\xCD\xEE\xF7\xED\xEE\xE9 \xEF\xEE\xE5\xE7\xE4")),
            frame3("TPE1", text0("Bj\xF6rk Gu\xF0mundsd\xF3ttir")),
            frame3("TALB", text0("Don\x92t Stop")),
            frame3("USLT", concat({text0("engCaf\xE9"), kZero, bytesOf("\xCF\xE5\xF1\xED\xFF")}))});
    EXPECT_EQ(t.tTitle(), "Ночной поезд");
    EXPECT_EQ(t.tArtist(), "Björk Guðmundsdóttir");
    EXPECT_EQ(t.tAlbum(), "Don’t Stop");
    EXPECT_EQ(t.iText(), "Песня");
}

TEST_F(ID3v2Read, OfFramesThatOccurOnceTheLastWins) {
    clsID3v2 t = loadFrames(3, {frame3("TIT2", text0("First")), frame3("TIT2", text0("Second"))});
    EXPECT_EQ(t.tTitle(), "Second");
}

TEST_F(ID3v2Read, OfSeveralCommentsTheFirstWithoutDescriptionOrOurs) {
    auto comm = [](std::string_view desc, std::string_view text) {
        return frame3("COMM", concat({text0("eng"), bytesOf(desc), kZero, bytesOf(text)}));
    };
    EXPECT_EQ(loadFrames(3, {comm("iTunNORM", " 0000 1111"), comm("", "Real"), comm("x", "y")})
                  .cComment(),
              "Real");
    EXPECT_EQ(loadFrames(3, {comm("Made by Tunesmith", "Ours"), comm("x", "y")}).cComment(),
              "Ours");
    EXPECT_EQ(loadFrames(3, {comm("Made by Tunesmith", "Ours"), comm("", "Other")}).cComment(),
              "Other");
    // A comment with a description of its own is never taken for the comment.
    EXPECT_EQ(loadFrames(3, {comm("first", "One"), comm("second", "Two")}).cComment(), "");
    // UTF-16 description and text, each with its two-byte terminator.
    Bytes utf16 = concat({Bytes{1}, bytesOf("eng"), unicode::encodeUtf16WithBom(""), kZero2,
                          unicode::encodeUtf16WithBom("Привет"), kZero2});
    EXPECT_EQ(loadFrames(3, {frame3("COMM", utf16)}).cComment(), "Привет");
    // No terminator after the description: the text follows the language.
    EXPECT_EQ(loadFrames(3, {frame3("COMM", text0("engAll of it"))}).cComment(), "All of it");
}

TEST_F(ID3v2Read, PicturesByStructure) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0x00, 0x42};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    auto apic = [](std::string_view mime, std::uint8_t type, std::string_view desc,
                   const Bytes& data) {
        return frame3("APIC",
                      concat({text0(mime), kZero, Bytes{type}, bytesOf(desc), kZero, data}));
    };
    // The front cover wins over an earlier picture; a description holding FF does not matter.
    clsID3v2 t =
        loadFrames(3, {apic("image/jpeg", 0, "\xFF\xFE", jpeg), apic("image/png", 3, "c", png)});
    ASSERT_TRUE(t.picture());
    EXPECT_EQ(t.picture()->mime, "image/png");
    EXPECT_EQ(t.picture()->type, 3);
    EXPECT_TRUE(test::bytesEqual(t.picture()->data, png));
    EXPECT_EQ(t.PictureIN(), dir.privateFolder() / "song.mp3.pic");
    EXPECT_TRUE(test::bytesEqual(test::readFile(t.PictureIN()), png));

    clsID3v2 first = loadFrames(3, {apic("image/jpeg", 0, "", jpeg)}, 0, 0);
    EXPECT_TRUE(test::bytesEqual(test::readFile(first.PictureIN()), jpeg));

    // A frame without picture bytes gives no picture file.
    std::filesystem::remove(dir.privateFolder() / "other.mp3.pic");
    test::writeFile(dir / "other.mp3",
                    Mp3Builder().id3v2(3, {frame3("APIC", text0("image/jpeg"))}).build());
    clsID3v2 none;
    ASSERT_TRUE(none.set_FileName(dir / "other.mp3").ok());
    EXPECT_TRUE(none.PictureIN().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.privateFolder() / "other.mp3.pic"));
}

// Showing a file again finds its picture file there: left as it is while it holds the picture,
// written anew once it does not. Found holding it once it has settled, it is taken back without
// a read, but only while no other program has changed it since.
TEST_F(ID3v2Read, APictureFileThatHoldsThePictureIsLeftAsItIs) {
    const auto apic = [](std::uint8_t last) {
        return frame3("APIC", concat({text0("image/jpeg"), kZero, Bytes{3}, kZero,
                                      Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, last}}));
    };
    auto inode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_ino;
    };
    clsID3v2 first = loadFrames(3, {apic(3)});
    const std::filesystem::path picture = first.PictureIN();
    const auto written = inode(picture);
    clsID3v2 again = loadFrames(3, {apic(3)});
    EXPECT_EQ(again.PictureIN(), picture);
    EXPECT_EQ(inode(picture), written);
    clsID3v2 changed = loadFrames(3, {apic(4)});
    EXPECT_EQ(changed.PictureIN(), picture);
    EXPECT_TRUE(test::bytesEqual(test::readFile(picture), changed.picture()->data));

    auto saves = [&](std::uint8_t last) {
        clsID3v2 t;
        EXPECT_TRUE(t.set_PictureIN(picture).ok());
        const Bytes frames = t.renderFrames(nullptr);
        const Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, last};
        return std::search(frames.begin(), frames.end(), bytes.begin(), bytes.end()) !=
               frames.end();
    };
    // Another program edits the picture file in place, its size kept.
    auto edit = [&] {
        std::fstream out(picture, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(6);
        out.put(5);
    };
    test::TestClock clock;
    clock.settleFiles();
    clsID3v2 settled = loadFrames(3, {apic(4)});
    ASSERT_EQ(settled.PictureIN(), picture);
    EXPECT_TRUE(saves(4));
    // Edited after it was found holding the picture: shown again, it is written anew.
    clock.settleFiles();
    ASSERT_EQ(loadFrames(3, {apic(4)}).PictureIN(), picture);
    edit();
    clsID3v2 shown = loadFrames(3, {apic(4)});
    EXPECT_EQ(shown.PictureIN(), picture);
    EXPECT_TRUE(test::bytesEqual(test::readFile(picture), shown.picture()->data));
    // Edited before it is handed back: the save takes the edited picture.
    clock.settleFiles();
    ASSERT_EQ(loadFrames(3, {apic(4)}).PictureIN(), picture);
    edit();
    EXPECT_TRUE(saves(5));
}

TEST_F(ID3v2Read, UnknownFramesAreSkipped) {
    clsID3v2 t = loadFrames(3, {frame3("TXXX", concat({text0("k"), kZero, bytesOf("v")})),
                                frame3("PRIV", bytesOf("owner\0data")),
                                frame3("AENC", bytesOf("x")), frame3("TIT2", text0("After"))});
    EXPECT_EQ(t.tTitle(), "After");
}

TEST_F(ID3v2Read, FrameSizes) {
    const std::string long200(200, 'L');
    // 2.3 with plain sizes, as every other program writes them.
    EXPECT_EQ(loadFrames(3, {frame3("TIT2", text0(long200)), frame3("TPE1", text0("A"))}).tArtist(),
              "A");
    // 2.3 with 7-bit sizes, as earlier versions of this program wrote them.
    EXPECT_EQ(
        loadFrames(3, {frame3SevenBit("TIT2", text0(long200)), frame3SevenBit("TPE1", text0("A"))})
            .tArtist(),
        "A");
    EXPECT_EQ(loadFrames(3, {frame3SevenBit("TIT2", text0(long200))}, 50).tTitle(), long200);
    // 2.4 with 7-bit sizes, and with plain ones as some programs write them.
    EXPECT_EQ(loadFrames(4, {frame4("TIT2", text0(long200)), frame4("TPE1", text0("A"))}).tArtist(),
              "A");
    EXPECT_EQ(
        loadFrames(4, {frame3("TIT2", text0(long200)), frame3("TPE1", text0("A"))}, 20).tArtist(),
        "A");
    // A frame that runs past the tag ends the walk; the frames before it stay.
    Bytes tooLong = frame3("TPE1", text0("Artist"));
    tooLong[7] = 0x70;
    EXPECT_EQ(loadFrames(3, {frame3("TIT2", text0("Kept")), tooLong}).tTitle(), "Kept");
}

TEST_F(ID3v2Read, VersionsTwoAndFour) {
    clsID3v2 v22 = loadFrames(
        2, {frame2("TT2", text0("Title")), frame2("TP1", textUtf16("Группа")),
            frame2("COM", concat({text0("eng"), kZero, bytesOf("Comment")})),
            frame2("TYE", text0("1987")), frame2("TCO", text0("(8)")),
            frame2("PIC", concat({text0("PNG"), Bytes{3}, kZero, Bytes{0x89, 'P', 'N', 'G', 1}}))});
    EXPECT_EQ(v22.tTitle(), "Title");
    EXPECT_EQ(v22.tArtist(), "Группа");
    EXPECT_EQ(v22.cComment(), "Comment");
    EXPECT_EQ(v22.tYear(), "1987");
    EXPECT_EQ(v22.nGenreStandart(), 9);
    EXPECT_EQ(
        loadFrames(2, {frame2("TP2", text0("Band")), frame2("TPA", text0("1/2"))}).tAlbumArtist(),
        "Band");
    EXPECT_EQ(loadFrames(2, {frame2("TPA", text0("1/2"))}).tDisc(), "1/2");
    ASSERT_TRUE(v22.picture());
    EXPECT_EQ(v22.picture()->mime, "image/png");
    EXPECT_EQ(v22.version(), 2);

    clsID3v2 v24 =
        loadFrames(4, {frame4("TDRC", textUtf8("2003-05-12")),
                       frame4("TPE1", concat({textUtf8("One"), kZero, bytesOf("Two"), kZero}))});
    EXPECT_EQ(v24.tYear(), "2003");
    // Four characters, not four bytes, of a TDRC that is not a plain date.
    EXPECT_EQ(loadFrames(4, {frame4("TDRC", textUtf8("двухтысячный"))}).tYear(), "двух");
    EXPECT_EQ(v24.tArtist(), "One/Two");
    clsID3v2 parts =
        loadFrames(4, {frame4("TPE2", concat({textUtf8("Кино"), kZero, bytesOf("Цой")})),
                       frame4("TPOS", textUtf8("2/3"))});
    EXPECT_EQ(parts.tAlbumArtist(), "Кино/Цой");
    EXPECT_EQ(parts.tDisc(), "2/3");
    // TYER wins over TDRC when both are there.
    EXPECT_EQ(
        loadFrames(4, {frame4("TDRC", textUtf8("2003")), frame4("TYER", text0("1999"))}).tYear(),
        "1999");
}

TEST_F(ID3v2Read, ExtendedHeaderAndUnsynchronisation) {
    const Bytes title = frame3("TIT2", text0("Title"));
    // 2.3 extended header: size 6 (without its own four bytes), flags, padding size.
    Bytes ext3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(loadFrames(3, {ext3, title}, 0, 0x40).tTitle(), "Title");
    // 2.4 extended header: 7-bit size that counts itself.
    Bytes ext4 = {0, 0, 0, 6, 1, 0};
    EXPECT_EQ(loadFrames(4, {ext4, frame4("TIT2", text0("Title"))}, 0, 0x40).tTitle(), "Title");

    // 2.3: the whole tag is unsynchronised; FF 00 pairs come back as FF.
    const Bytes raw = frame3("TIT2", text0("A\xFF"
                                           "B"));
    Bytes synced;
    for (std::uint8_t c : raw) {
        synced.push_back(c);
        if (c == 0xFF) synced.push_back(0);
    }
    EXPECT_EQ(loadFrames(3, {synced}, 0, 0x80).tTitle(), tagCodePage().decode(asBytes("A\xFF"
                                                                                      "B")));

    // 2.4: per frame, with the data length indicator.
    Bytes payload = text0("x\xFF\xE0y");
    Bytes unsynced{0, 0, 0, static_cast<std::uint8_t>(payload.size())};
    for (std::uint8_t c : payload) {
        unsynced.push_back(c);
        if (c == 0xFF) unsynced.push_back(0);
    }
    clsID3v2 v24 = loadFrames(4, {frame4("TIT2", unsynced, 0x0003), frame4("TPE1", text0("A"))});
    EXPECT_EQ(v24.tTitle(), tagCodePage().decode(asBytes("x\xFF\xE0y")));
    EXPECT_EQ(v24.tArtist(), "A");
}

TEST_F(ID3v2Read, ReadingAFileWithoutATagForgetsTheLastOne) {
    clsID3v2 t = loadFrames(
        3,
        {frame3("TIT2", text0("Old")), frame3("TCON", text0("(3)")),
         frame3("APIC", concat({text0("image/jpeg"), kZero, Bytes{3}, kZero, Bytes{0xFF, 0xD8}}))});
    ASSERT_EQ(t.tTitle(), "Old");
    test::writeFile(dir / "plain.mp3", Mp3Builder().mpegFrames({}, 2).build());
    ASSERT_TRUE(t.set_FileName(dir / "plain.mp3").ok());
    EXPECT_FALSE(t.HasID3V2f());
    EXPECT_EQ(t.tTitle(), "");
    EXPECT_EQ(t.nGenreStandart(), 0);
    EXPECT_TRUE(t.PictureIN().empty());
    EXPECT_FALSE(t.picture());
}

TEST_F(ID3v2Read, AnEmptyNameOnlyClearsTheCurrentFile) {
    clsID3v2 t = loadFrames(3, {frame3("TIT2", text0("Kept"))});
    // An empty name starts no read, so the values stay, unlike after reading a file without a tag.
    ASSERT_TRUE(t.set_FileName("").ok());
    EXPECT_TRUE(t.FileName().empty());
    EXPECT_EQ(t.tTitle(), "Kept");
}

TEST_F(ID3v2Read, TheStreamIsSearchedFromTheEndOfTheTag) {
    // No padding, and the last frame ends in a UTF-16 byte-order mark and one character: from
    // inside the tag, FF FE 33 00 passes for a Layer I frame header, but no frame follows it.
    const Bytes file =
        Mp3Builder().id3v2(3, {frame3("TRCK", textUtf16("3"))}).mpegFrames({}, 3).build();
    test::writeFile(dir / "nopad.mp3", file);
    clsID3v2 tag;
    ASSERT_TRUE(tag.set_FileName(dir / "nopad.mp3").ok());
    EXPECT_EQ(tag.streamSearchStart(), 10 + static_cast<std::int64_t>(tag.HSize()) + 1);
    MPEGHeader mpeg;
    ASSERT_TRUE(mpeg.LoadHeader(dir / "nopad.mp3", tag.streamSearchStart()).ok());
    EXPECT_EQ(mpeg.HeaderLocation(), 10 + static_cast<std::int64_t>(tag.HSize()));
    EXPECT_EQ(mpeg.Layer(), "Layer III");
    EXPECT_EQ(mpeg.Bitrate(), 128);
    MPEGHeader inside;
    ASSERT_TRUE(inside.LoadHeader(dir / "nopad.mp3", tag.HSize() - 1).ok());
    EXPECT_EQ(inside.HeaderLocation(), mpeg.HeaderLocation());
    EXPECT_EQ(inside.Layer(), "Layer III");

    EXPECT_EQ(clsID3v2().streamSearchStart(), 1);
    // A 2.4 footer is skipped too.
    test::writeFile(dir / "footer.mp3", Mp3Builder()
                                            .id3v2(4, {frame4("TIT2", text0("x"))}, 0, 0x10)
                                            .raw(bytesOf("3DI\x04\0\x10\0\0\0\x0B"))
                                            .mpegFrames({}, 2)
                                            .build());
    ASSERT_TRUE(tag.set_FileName(dir / "footer.mp3").ok());
    ASSERT_TRUE(mpeg.LoadHeader(dir / "footer.mp3", tag.streamSearchStart()).ok());
    EXPECT_EQ(mpeg.HeaderLocation(), 10 + static_cast<std::int64_t>(tag.HSize()) + 10);
}

}  // namespace
}  // namespace tsm
