// What a save keeps of what other taggers wrote: values not changed as their bytes stood, every
// comment but the one shown, the parts of 2.4 frames that 2.3 has, genres beyond the list and
// several genres, and the frames of a second tag that followed the first.

#include <gtest/gtest.h>

#include <functional>

#include "base/CodePage.h"
#include "base/Numeric.h"
#include "base/Unicode.h"
#include "metadata/GenreList.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesEqual;
using test::bytesOf;
using test::concat;
using test::frame3;
using test::frame4;
using test::Mp3Builder;
using test::text0;
using test::textUtf16;
using test::textUtf8;
using test::V1;

// One zero byte, the end of a string inside a frame's payload in the single-byte encodings. The
// braces make a list of one element, not an empty buffer.
const Bytes kZero{0};

// What the editor holds of a file, as it hands it back to a save.
struct Shown {
    // The order of these members is a contract: read() fills the struct by position, and most of
    // them are strings, so two swapped here without the same swap there would still compile and
    // hand one field's text to another.
    std::string title, artist, album, year, track, comment, composer, original, copyright, encoded,
        url, lyrics, genreUser;
    // One more than the genre number in the tag, with 0 for no genre: 18 here is written as (17),
    // and 14 as (13). v1Genre counts the same way, so a genre byte of 150 reads as 151.
    int genre = 0;
    std::string v1Title, v1Artist, v1Album, v1Year, v1Comment, v1Track;
    int v1Genre = 0;
    // These flags choose between saving and removing. resave() calls Save() for a tag whose flag
    // is set and SaveWithoutTag() otherwise, so a test that clears hasV2 asks for the ID3v2 tag to
    // be removed.
    bool hasV2 = false, hasV1 = false;
    std::string albumArtist, disc;
};

class Keeping : public ::testing::Test {
protected:
    // The code page is set through a free function and outlives the fixture's object. One test
    // switches to Windows-1252 without switching back, which would change how later tests read
    // their text.
    void TearDown() override { setTagCodePage(CodePageId::Windows1251); }

    Shown read() const {
        clsID3v2 v2;
        EXPECT_TRUE(v2.set_FileName(file).ok());
        clsID3v1 v1;
        v1.set_FileName(file);
        // ID3v1 fields have a fixed width and may come back padded. The editor hands them back
        // without the padding, so a save has to see that "Artist" and the padded field are the
        // same text and leave the bytes alone.
        auto bare = [](const std::string& s) { return std::string(trimRightBlanks(s)); };
        // The values must follow the order in which Shown declares its members, down to the album
        // artist and the disc number, which come after the two flags.
        return {v2.tTitle(),       v2.tArtist(),        v2.tAlbum(),         v2.tYear(),
                v2.tTrack(),       v2.cComment(),       v2.tComposer(),      v2.tOriginal(),
                v2.tCopyright(),   v2.tEncoded(),       v2.wUrl(),           v2.iText(),
                v2.tGenreUser(),   v2.nGenreStandart(), bare(v1.sTitle()),   bare(v1.sArtist()),
                bare(v1.sAlbum()), bare(v1.tYear()),    bare(v1.sComment()), v1.sTrack(),
                v1.sGenre(),       v2.HasID3V2f(),      v1.HasID3V1f(),      v2.tAlbumArtist(),
                v2.tDisc()};
    }
    // Reads the file, lets `change` edit what the editor shows, and saves it all back the way
    // the editor does.
    void resave(const std::function<void(Shown&)>& change = {}) {
        // This read must come before the writers below. Neither w nor v is given a file name; they
        // save to the file that was set last through other objects, and that happens in read().
        Shown s = read();
        if (change) change(s);
        clsID3v2 w;
        w.set_cComment(s.comment);
        w.set_tGenreUser(s.genreUser);
        w.set_nGenreStandart(s.genre);
        w.set_tAlbum(s.album);
        w.set_tArtist(s.artist);
        w.set_tComposer(s.composer);
        w.set_tCopyright(s.copyright);
        w.set_tEncoded(s.encoded);
        w.set_tOriginal(s.original);
        w.set_tTitle(s.title);
        w.set_tTrack(s.track);
        w.set_tYear(s.year);
        w.set_wUrl(s.url);
        w.set_iText(s.lyrics);
        // Setting these two fields tells the writer what they should hold: an empty string removes
        // the frame. A writer on which the setters are not called leaves the frames of the file in
        // place, which the album artist test checks with a save of its own.
        w.set_tAlbumArtist(s.albumArtist);
        w.set_tDisc(s.disc);
        // A failed ASSERT leaves resave() but not the test that called it, so the checks after the
        // call still run, on a file that may be half saved. Look at the first failure in the log,
        // not the last.
        ASSERT_TRUE((s.hasV2 ? w.Save() : w.SaveWithoutTag()).ok());
        clsID3v1 v;
        v.set_sAlbum(s.v1Album);
        v.set_sArtist(s.v1Artist);
        v.set_sComment(s.v1Comment);
        v.set_sGenre(s.v1Genre);
        v.set_sTitle(s.v1Title);
        v.set_sTrack(s.v1Track);
        v.set_tYear(s.v1Year);
        ASSERT_TRUE((s.hasV1 ? v.Save() : v.SaveWithoutTag()).ok());
    }
    // Parses the tag as it now stands in the file and insists on version 2.3, the version a save
    // writes whatever it read. Use it only after a save that keeps the tag: a file without one
    // fails the check here.
    id3v2::Tag tag() const {
        const Bytes bytes = test::readFile(file);
        auto header = id3v2::parseHeader(bytes);
        EXPECT_TRUE(header && header->major == 3);
        // The check above does not stop the function, so an empty tag is returned rather than a
        // missing header used. A test that expects a frame to be gone has then already failed.
        if (!header) return {};
        // The header takes 10 bytes, and its size counts what follows it, so the frames begin at
        // offset 10.
        return id3v2::parseTag(*header, ByteView(bytes).subspan(10, header->size));
    }
    // The payloads of the frames of this identifier, in their order.
    std::vector<Bytes> payloads(std::string_view id) const {
        std::vector<Bytes> out;
        // The loop binds to a member of the temporary that tag() returns, which keeps the whole
        // temporary alive until the loop ends. The file is read anew on each call, so the payloads
        // are those of the latest save.
        for (const id3v2::Frame& f : tag().frames)
            if (f.id == id) out.push_back(f.data);
        return out;
    }
    // Builds the file as head, audio and then the ID3v1 record, if given. The head is taken as raw
    // bytes, so it can be one tag or two in a row. Without a record the audio stands last, which
    // lets tests compare the end of the file with it.
    void write(const Bytes& head, const std::optional<V1>& v1 = std::nullopt) {
        Mp3Builder b;
        b.raw(head).raw(audio);
        if (v1) b.id3v1(*v1);
        test::writeFile(file, b.build());
    }
    // Saving again with nothing changed gives the same bytes.
    void expectStable() {
        // A second save has to recognise what the first one wrote as unchanged. If a value were
        // read back differently from how it was written, or frames changed their order again, the
        // two files would differ.
        const Bytes once = test::readFile(file);
        resave();
        EXPECT_TRUE(bytesEqual(test::readFile(file), once));
    }

    test::TempDir dir;
    test::RecordingSink sink;
    // Built from dir, so dir has to be declared before it: members are initialised in the order of
    // their declaration.
    const std::filesystem::path file = dir / "song.mp3";
    // The same three frames go into each file that write() makes, so a test can tell whether a
    // save moved or cut the audio by comparing bytes.
    const Bytes audio = Mp3Builder().mpegFrames({}, 3).build();
};

// Encodings 0 and 1 exist in 2.3, so their payloads must come through byte for byte, terminator
// and blanks included. Encodings 2 and 3 came with 2.4, so text in them has to be converted even
// though nobody edited it, and it becomes UTF-16 with a byte-order mark.
TEST_F(Keeping, TextNotChangedKeepsItsEncodingAndBytes) {
    // Each frame as some tagger wrote it, with what a 2.3 tag holds of it once saved.
    struct Row {
        const char* name;
        Bytes payload;
        Bytes kept;
    };
    // The first byte is encoding 2, UTF-16 big endian without a mark. The pairs after it are
    // U+041A, U+0438, U+043D and U+043E, which spell "Кино".
    const Bytes utf16be{2, 0x04, 0x1A, 0x04, 0x38, 0x04, 0x3D, 0x04, 0x3E};
    const Row rows[] = {
        {"Latin-1 text", text0("Caf\xE9"), text0("Caf\xE9")},
        {"Windows-1251 bytes under encoding 0", text0("\xCA\xE8\xED\xEE"),
         text0("\xCA\xE8\xED\xEE")},
        {"UTF-16 without a terminator", textUtf16("Кино"), textUtf16("Кино")},
        {"UTF-16 with a terminator", concat({textUtf16("Кино"), Bytes{0, 0}}),
         concat({textUtf16("Кино"), Bytes{0, 0}})},
        {"UTF-16 big endian without a byte-order mark", utf16be, textUtf16("Кино")},
        {"UTF-8", textUtf8("Кино"), textUtf16("Кино")},
        {"blanks around the text", text0("  Band "), text0("  Band ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row goes into a 2.4 tag, where all four encodings are valid, so one loop covers
        // both the payloads that can stay and those that must be converted.
        write(Mp3Builder()
                  .id3v2(4, {frame4("TPE1", r.payload), frame4("TIT2", text0("Song"))})
                  .build());
        // Only the title is edited. The artist frame is therefore handed back with the text that
        // was read, and has to keep its bytes while a frame next to it is written anew.
        resave([](Shown& s) { s.title = "Other"; });
        EXPECT_EQ(payloads("TPE1"), std::vector<Bytes>{r.kept});
        EXPECT_EQ(payloads("TIT2"), std::vector<Bytes>{text0("Other")});
        // The file has no ID3v1 record, so its last bytes must be the audio, however much the tag
        // before it grew or shrank.
        EXPECT_TRUE(bytesEqual(ByteView(test::readFile(file)).last(audio.size()), audio));
        expectStable();
    }
    // Several texts of a 2.4 frame are one in 2.3, joined as the editor shows them.
    write(Mp3Builder()
              .id3v2(4, {frame4("TPE1", concat({textUtf8("A"), kZero, bytesOf("B")}))})
              .build());
    resave();
    // The payload was encoding 3, then "A", a zero byte and "B". Neither the encoding nor the list
    // fits 2.3, so one UTF-16 text with a slash is expected, although the test changes nothing.
    EXPECT_EQ(payloads("TPE1"), std::vector<Bytes>{textUtf16("A/B")});
}

// The album artist and the disc number, from every version, once each after a save: as they
// stood when not changed, also by a writer that never sets them; anew when changed; gone when
// cleared.
TEST_F(Keeping, AlbumArtistAndDiscStayOnceAsTheyStandUnlessChanged) {
    // Both payloads use encodings that 2.3 has, so the same bytes are expected whether they came
    // from a 2.2, 2.3 or 2.4 tag. Only the frame identifiers differ, TP2 and TPA becoming TPE2 and
    // TPOS.
    const Bytes artist = textUtf16("Кино"), disc = text0("1/2");
    struct Row {
        const char* name;
        Bytes tag;
        std::function<void(Shown&)> change;
        // Whether the save sets the two fields, as the editor does, or leaves them alone.
        bool setsThem;
        // The payloads wanted after the save, in file order. An empty list means that no such
        // frame may be left.
        std::vector<Bytes> albumArtist, discNumber;
    };
    // Where a tag has a frame twice, the last one counts and the others go: "Old" followed by
    // "Кино" leaves one TPE2 with "Кино". That also holds for a save that never sets the field, so
    // the clearing of duplicates does not depend on the editor.
    const Row rows[] = {
        {"2.3, the title changed",
         Mp3Builder().id3v2(3, {frame3("TPE2", artist), frame3("TPOS", disc)}).build(),
         [](Shown& s) { s.title = "New"; },
         true,
         {artist},
         {disc}},
        {"2.3, by a save that does not know them",
         Mp3Builder().id3v2(3, {frame3("TPE2", artist), frame3("TPOS", disc)}).build(),
         {},
         false,
         {artist},
         {disc}},
        {"2.2's TP2 and TPA",
         Mp3Builder().id3v2(2, {test::frame2("TP2", artist), test::frame2("TPA", disc)}).build(),
         {},
         true,
         {artist},
         {disc}},
        {"2.4, two of each: the last",
         Mp3Builder()
             .id3v2(4, {frame4("TPE2", text0("Old")), frame4("TPOS", text0("9")),
                        frame4("TPE2", textUtf8("Кино")), frame4("TPOS", disc)})
             .build(),
         {},
         true,
         {artist},
         {disc}},
        {"2.4, two of each, by a save that does not know them",
         Mp3Builder()
             .id3v2(4, {frame4("TPE2", text0("Old")), frame4("TPE2", text0("Band"))})
             .build(),
         {},
         false,
         {text0("Band")},
         {}},
        {"changed",
         Mp3Builder().id3v2(3, {frame3("TPE2", artist), frame3("TPOS", disc)}).build(),
         [](Shown& s) {
             // New text is written in the encoding it needs: the Cyrillic name as UTF-16, and
             // "2/2", which fits in single bytes, under encoding 0.
             s.albumArtist = "Сборник";
             s.disc = "2/2";
         },
         true,
         {textUtf16("Сборник")},
         {text0("2/2")}},
        {"cleared",
         Mp3Builder().id3v2(3, {frame3("TPE2", artist), frame3("TPOS", disc)}).build(),
         [](Shown& s) {
             // An empty string that has been set means removal. This differs from the rows where
             // setsThem is false, in which the frames have to survive.
             s.albumArtist.clear();
             s.disc.clear();
         },
         true,
         {},
         {}},
        {"none before, given",
         Mp3Builder().id3v2(3, {frame3("TIT2", text0("Song"))}).build(),
         [](Shown& s) {
             s.albumArtist = "Band";
             s.disc = "1";
         },
         true,
         {text0("Band")},
         {text0("1")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        write(r.tag);
        if (r.setsThem) {
            resave(r.change);
        } else {
            // A temporary object sets the file and w, which is never given a name, saves to it.
            // Without this line w would have no file of its own to write to.
            ASSERT_TRUE(clsID3v2().set_FileName(file).ok());
            clsID3v2 w;
            // Only the title is set, as by a writer that has no notion of the album artist or the
            // disc number.
            w.set_tTitle("Title");
            ASSERT_TRUE(w.Save().ok());
            ASSERT_TRUE(clsID3v1().SaveWithoutTag().ok());
        }
        EXPECT_EQ(payloads("TPE2"), r.albumArtist);
        EXPECT_EQ(payloads("TPOS"), r.discNumber);
        EXPECT_TRUE(bytesEqual(ByteView(test::readFile(file)).last(audio.size()), audio));
        // expectStable() saves through resave(), which sets both fields, so it would turn a row
        // about a writer that leaves them alone into one about the editor.
        if (r.setsThem) expectStable();
    }
}

// The title's bytes spell "Песня" in Windows-1251 but show as "Ïåñíÿ" in Windows-1252. Encoding
// the shown text again might restore the letters but not the zero padding, so the whole 30-byte
// field is compared.
TEST_F(Keeping, Id3v1FieldsNotChangedKeepTheirBytes) {
    // Read in a code page they were not written in, the fields show other letters; saved without
    // a change, they are still the bytes that were there, zero padding and all.
    setTagCodePage(CodePageId::Windows1252);
    Bytes record = test::id3v1Record(V1{.title = "\xCF\xE5\xF1\xED\xFF",
                                        .artist = "Artist",
                                        .comment = "Comment",
                                        .track = 4,
                                        .genre = 150});
    // The title starts after the three bytes of "TAG" and takes 30 bytes. Five are letters, which
    // leaves 25 to fill from offset 8.
    std::fill_n(record.begin() + 3 + 5, 25, 0);  // the title padded with zero bytes
    test::writeFile(file, concat({audio, record}));
    resave([](Shown& s) { s.v1Artist = "Другой"; });
    const Bytes saved = test::readFile(file);
    // The file had no ID3v2 tag, so the save must not add one: the size is still the audio and one
    // record of 128 bytes.
    ASSERT_EQ(saved.size(), audio.size() + 128);
    const ByteView now = ByteView(saved).last(128);
    // Offsets inside the record: title at 3, artist at 33, comment at 97 with 28 bytes, since the
    // track number takes byte 126 after a zero, and the genre in the last byte, 127.
    EXPECT_TRUE(bytesEqual(now.subspan(3, 30), ByteView(record).subspan(3, 30)));
    EXPECT_TRUE(bytesEqual(now.subspan(97, 28), ByteView(record).subspan(97, 28)));
    EXPECT_TRUE(bytesEqual(now.subspan(33, 6), bytesOf("??????")));  // no Cyrillic in 1252
    EXPECT_EQ(now[126], 4);
    EXPECT_EQ(now[127], 150);  // a genre beyond the list is kept
    EXPECT_EQ(read().v1Genre, 151);
    expectStable();
}

TEST_F(Keeping, EveryCommentButTheOneShownStays) {
    // The payload of a COMM frame is the encoding byte, three letters of language, a description
    // ended by a zero, and the text. text0 supplies the encoding byte in front of the language, so
    // the later parts are added as bare bytes.
    auto comm = [](std::string_view language, std::string_view description, std::string_view text) {
        return frame3("COMM",
                      concat({text0(language), bytesOf(description), kZero, bytesOf(text)}));
    };
    auto payload = [](std::string_view language, std::string_view description,
                      std::string_view text) {
        return concat({text0(language), bytesOf(description), kZero, bytesOf(text)});
    };
    write(Mp3Builder()
              .id3v2(3, {comm("eng", "iTunNORM", " 0000"), comm("rus", "", "Russian"),
                         comm("eng", "", "Second"), comm("eng", "ID3v1 Comment", "v1"),
                         comm("deu", "Made by Tunesmith", "Alt"),
                         frame3("USLT",
                                concat({text0("eng"), bytesOf("Lyrics"), kZero, bytesOf("La")})),
                         frame3("USLT", concat({text0("rus"), kZero, bytesOf("La la")}))})
              .build());
    // The comment shown is the first one with an empty description. "iTunNORM" stands before it
    // but has a description, and "Second" has none but comes later. For the lyrics the same rule
    // passes over the frame described as "Lyrics".
    EXPECT_EQ(read().comment, "Russian");
    EXPECT_EQ(read().lyrics, "La la");
    resave([](Shown& s) {
        s.comment = "New";
        s.lyrics = "New lyrics";
    });
    // The edited comment moves to the front and keeps its language, "rus". The other four follow
    // in their old order with their payloads untouched, so the list is compared as a whole and not
    // just searched.
    EXPECT_EQ(
        payloads("COMM"),
        (std::vector<Bytes>{payload("rus", "", "New"), payload("eng", "iTunNORM", " 0000"),
                            payload("eng", "", "Second"), payload("eng", "ID3v1 Comment", "v1"),
                            payload("deu", "Made by Tunesmith", "Alt")}));
    EXPECT_EQ(payloads("USLT"), (std::vector<Bytes>{payload("rus", "", "New lyrics"),
                                                    payload("eng", "Lyrics", "La")}));
    EXPECT_EQ(read().comment, "New");
    expectStable();
}

TEST_F(Keeping, Version4DatesAndPeopleGoIntoTheir23Frames) {
    // These lists hold pairs of a role and a name, each string ended by a zero. The trailing zero
    // matters once two lists are joined: without it "Eno" and "guitar" would run together.
    const Bytes people = concat({text0("producer"), kZero, bytesOf("Eno"), kZero});
    const Bytes musicians = concat({text0("guitar"), kZero, bytesOf("Fripp"), kZero});
    write(Mp3Builder()
              .id3v2(4, {frame4("TDRC", text0("2019-05-17T13:45")),
                         frame4("TDOR", text0("1987-03-01")), frame4("TIPL", people),
                         frame4("TMCL", musicians), frame4("TSOP", text0("Beatles, The"))})
              .build());
    EXPECT_EQ(read().year, "2019");
    resave([](Shown& s) { s.title = "New"; });
    // The one timestamp of 2.4 is spread over three frames: 2019-05-17T13:45 gives the year 2019,
    // the day and month as 1705, and the time as 1345. The original release date keeps only its
    // year, 1987.
    EXPECT_EQ(payloads("TYER"), std::vector<Bytes>{text0("2019")});
    EXPECT_EQ(payloads("TDAT"), std::vector<Bytes>{text0("1705")});
    EXPECT_EQ(payloads("TIME"), std::vector<Bytes>{text0("1345")});
    EXPECT_EQ(payloads("TORY"), std::vector<Bytes>{text0("1987")});
    // Both lists of people end up in one IPLS frame, producers before musicians. The encoding byte
    // is there once, at the front; that of the second list must not be left in the middle.
    EXPECT_EQ(payloads("IPLS"),
              std::vector<Bytes>{concat({text0("producer"), kZero, bytesOf("Eno"), kZero,
                                         bytesOf("guitar"), kZero, bytesOf("Fripp"), kZero})});
    // A frame with no counterpart to convert to is carried over under its own identifier.
    EXPECT_EQ(payloads("TSOP"), std::vector<Bytes>{text0("Beatles, The")});
    for (const char* gone : {"TDRC", "TDOR", "TIPL", "TMCL"})
        EXPECT_TRUE(payloads(gone).empty()) << gone;
    expectStable();

    // A year changed by the user no longer goes with that day; a TDAT of the file stays.
    write(Mp3Builder().id3v2(4, {frame4("TDRC", text0("2019-05-17"))}).build());
    resave([](Shown& s) { s.year = "2020"; });
    // Keeping 1705 next to the new year would claim 17 May 2020, a date that nobody entered. The
    // day came out of the old timestamp, so it goes with it.
    EXPECT_TRUE(payloads("TDAT").empty());
    write(Mp3Builder()
              .id3v2(3, {frame3("TYER", text0("2019")), frame3("TDAT", text0("0101"))})
              .build());
    resave([](Shown& s) { s.year = "2018"; });
    EXPECT_EQ(payloads("TDAT"), std::vector<Bytes>{text0("0101")});
}

TEST_F(Keeping, GenresBeyondTheListAndSeveralGenresStay) {
    struct Row {
        const char* name;
        int major;
        Bytes payload;  // of the file's TCON frame
        std::function<void(Shown&)> change;
        std::vector<Bytes> written;
    };
    // Genres are set as the list position, one above the number written: 14 gives (13) and 18
    // gives (17).
    auto toPop = [](Shown& s) { s.genre = 14; };
    auto toRock = [](Shown& s) { s.genre = 18; };
    // A change replaces the first genre and leaves the rest: "(17)(13)" with genre 9 becomes
    // "(8)(13)". "(-1)" stands for no number and is replaced by a real one. In the list of three
    // the literal is split after "\0", because "\017" would be read as one octal character.
    const Row rows[] = {
        {"a number beyond the list, not changed", 3, text0("(150)"), {}, {text0("(150)")}},
        {"a number beyond the list, its name changed",
         3,
         text0("(150)"),
         [](Shown& s) { s.genreUser = "Nu"; },
         {text0("(150)Nu")}},
        {"several numbers, the first changed",
         3,
         text0("(17)(13)"),
         [](Shown& s) { s.genre = 9; },
         {text0("(8)(13)")}},
        {"a 2.4 list, not changed", 4, bytesOf("\0Rock\0Pop"), {}, {bytesOf("\0Rock\0Pop")}},
        {"a 2.4 list, the first changed", 4, bytesOf("\0Rock\0Pop"), toPop, {text0("(13)Pop")}},
        {"a 2.4 list of three",
         4,
         bytesOf("\0"
                 "17\0Indie\0Pop"),
         toPop,
         {bytesOf("\0(13)Indie\0Pop")}},
        {"a name with brackets", 3, text0("(-1)Rock (Live)"), toRock, {text0("(17)Rock (Live)")}},
        {"a name beginning with a bracket",
         3,
         text0("(Live) Rock"),
         [](Shown& s) { s.genreUser = "(Demo) Rock"; },
         {text0("((Demo) Rock")}},
        {"no genre at all", 3, text0("(17)"), [](Shown& s) { s.genre = 0; }, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes tcon = r.major == 3 ? frame3("TCON", r.payload) : frame4("TCON", r.payload);
        // The title uses the 2.3 builder even in a 2.4 tag. The two versions write sizes
        // differently only from 128 up, and this payload has two bytes.
        write(Mp3Builder().id3v2(r.major, {tcon, frame3("TIT2", text0("T"))}).build());
        resave(r.change);
        EXPECT_EQ(payloads("TCON"), r.written);
        expectStable();
    }
    // Text genres as the editor types them: never "(-1)" before them; "((" before a bracket.
    write(Mp3Builder().id3v2(3, {frame3("TIT2", text0("T"))}).build());
    // The file is not written again between the two names, so the second is saved over the genre
    // that the first one left.
    for (const char* user : {"Rock (Live)", "(Live) Rock"}) {
        SCOPED_TRACE(user);
        resave([&](Shown& s) {
            s.genre = 0;
            s.genreUser = user;
        });
        // "Rock (Live)" goes out as it is, while "(Live) Rock" becomes "((Live) Rock", since a
        // single bracket at the start would look like the beginning of a genre number. Reading
        // takes the extra bracket off again.
        EXPECT_EQ(payloads("TCON"),
                  std::vector<Bytes>{text0(user[0] == '(' ? std::string("(") + user : user)});
        EXPECT_EQ(read().genreUser, user);
        EXPECT_EQ(read().genre, 0);
    }
}

TEST_F(Keeping, TwoTagsInARowAreReadAndSavedAsOne) {
    const Bytes first =
        Mp3Builder()
            .id3v2(3, {frame3("TIT2", text0("First title")), frame3("TPE1", text0("Artist"))})
            .build();
    const Bytes second =
        Mp3Builder()
            .id3v2(4,
                   {frame4("TIT2", text0("Second title")), frame4("TALB", text0("Album")),
                    frame4("TXXX", concat({text0("key"), kZero, bytesOf("v")}))},
                   20)
            .build();
    write(concat({first, second}));
    // Where both tags have a frame, the first tag wins, as with the title. The album, which stands
    // only in the second, is added to what is shown.
    const Shown s = read();
    EXPECT_EQ(s.title, "First title");
    EXPECT_EQ(s.artist, "Artist");
    EXPECT_EQ(s.album, "Album");
    clsID3v2 v2;
    ASSERT_TRUE(v2.set_FileName(file).ok());
    // The position is counted from 1, so the byte after both tags, padding of the second included,
    // is the sum of their sizes plus one.
    EXPECT_EQ(v2.streamSearchStart(), static_cast<std::int64_t>(first.size() + second.size() + 1));

    resave([](Shown& v) { v.year = "2001"; });
    const Bytes saved = test::readFile(file);
    const auto header = id3v2::parseHeader(saved);
    ASSERT_TRUE(header);
    // The audio has to follow the one merged tag directly. A second tag left behind would show up
    // here as extra bytes in front of it.
    EXPECT_TRUE(bytesEqual(ByteView(saved).subspan(10 + header->size), audio));
    EXPECT_EQ(payloads("TIT2"), std::vector<Bytes>{text0("First title")});
    EXPECT_EQ(payloads("TALB"), std::vector<Bytes>{text0("Album")});
    // TXXX is not among the fields the editor hands back, so it can be here only if the save
    // carried it over from the second tag.
    EXPECT_EQ(payloads("TXXX"), std::vector<Bytes>{concat({text0("key"), kZero, bytesOf("v")})});
    expectStable();

    // Removing the tag removes both.
    write(concat({first, second}));
    resave([](Shown& v) { v.hasV2 = false; });
    EXPECT_TRUE(bytesEqual(test::readFile(file), audio));
}

TEST_F(Keeping, TextOthersMisreadIsShownRightAndRewrittenOnlyWhenFixed) {
    // With the automatic setting the code page is judged from the text itself. A fixed
    // Windows-1251 would turn the last letter of "Café" into a Cyrillic one.
    const test::ScopedTagCodePage automatic(CodePageId::Automatic);
    // Windows-1251 bytes under encoding 0, the same bytes once taken for Latin-1 by a converter
    // and stored as UTF-16, and Latin-1 text that every reader reads alike.
    const Bytes nightTrain = text0("\xCD\xEE\xF7\xED\xEE\xE9 \xEF\xEE\xE5\xE7\xE4");
    // The letters U+00CF, U+00E5, U+00F1, U+00ED and U+00FF have the codes that spell "Песня" in
    // Windows-1251, so taking each letter back to one byte recovers the text.
    const Bytes song = textUtf16("\xC3\x8F\xC3\xA5\xC3\xB1\xC3\xAD\xC3\xBF");  // "Ïåñíÿ"
    const Bytes cafe = text0("Caf\xE9");
    // A COMM payload in UTF-16: encoding 1, the language, an empty description that is only a
    // byte-order mark, its two-byte zero, and the text with a mark of its own.
    auto comment = [](std::string_view text) {
        return concat({Bytes{1}, bytesOf("rus"), unicode::encodeUtf16WithBom(""), Bytes{0, 0},
                       unicode::encodeUtf16WithBom(text)});
    };
    write(Mp3Builder()
              .id3v2(3, {frame3("TIT2", nightTrain), frame3("TALB", song), frame3("TPE1", cafe),
                         frame3("COMM", comment("\xC3\x8F\xC3\xA5\xC3\xB1\xC3\xAD\xC3\xBF"))})
              .build());
    clsID3v2 v2;
    ASSERT_TRUE(v2.set_FileName(file).ok());
    EXPECT_EQ(v2.tTitle(), "Ночной поезд");
    EXPECT_EQ(v2.tAlbum(), "Песня");
    EXPECT_EQ(v2.tArtist(), "Café");
    EXPECT_EQ(v2.cComment(), "Песня");
    // Only text stored as wrong letters counts as repaired. The title's bytes are fine once read
    // in the right code page, so it appears only among the misread fields, which other programs
    // would show wrongly. The order of the names is part of the comparison.
    EXPECT_EQ(v2.repairedFields(), (std::vector<std::string>{"album", "comment"}));
    EXPECT_EQ(v2.misreadFields(), (std::vector<std::string>{"album", "title", "comment"}));

    // A save leaves them as they are in the file...
    resave();
    EXPECT_EQ(payloads("TIT2"), std::vector<Bytes>{nightTrain});
    EXPECT_EQ(payloads("TALB"), std::vector<Bytes>{song});

    // ...unless it is asked to fix them: then every program reads what the editor shows.
    clsID3v2 w;
    // The fields below are set to what was read, so without this flag they would count as
    // unchanged and keep their old bytes, as the save above showed.
    w.set_fixTextEncoding(true);
    w.set_tTitle(v2.tTitle());
    w.set_tAlbum(v2.tAlbum());
    w.set_tArtist(v2.tArtist());
    w.set_cComment(v2.cComment());
    ASSERT_TRUE(w.Save().ok());
    ASSERT_TRUE(clsID3v1().SaveWithoutTag().ok());
    EXPECT_EQ(payloads("TIT2"), std::vector<Bytes>{textUtf16("Ночной поезд")});
    EXPECT_EQ(payloads("TALB"), std::vector<Bytes>{textUtf16("Песня")});
    // Fixing must not touch text that was never misread: the artist keeps its single-byte payload
    // although the flag is set.
    EXPECT_EQ(payloads("TPE1"), std::vector<Bytes>{cafe});
    // Only the text of the comment changes; the language and the empty description stay.
    EXPECT_EQ(payloads("COMM"), std::vector<Bytes>{comment("Песня")});
    clsID3v2 back;
    ASSERT_TRUE(back.set_FileName(file).ok());
    EXPECT_TRUE(back.misreadFields().empty());
    EXPECT_EQ(back.tAlbum(), "Песня");
}

}  // namespace
}  // namespace tsm
