#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "base/CodePage.h"
#include "base/Unicode.h"
#include "metadata/SaveStages.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestClock.h"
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

const Bytes kZero{0};

class ID3v2Write : public ::testing::Test {
protected:
    void SetUp() override { test::writeFile(file, audio); }

    // Reads the file as the editor does, then saves both stages with the ID3v2 fields that
    // `fill` sets (and the ID3v1 tag removed).
    template <typename Fill>
    void save(Fill fill, bool keep = true) {
        clsID3v2 reader;
        ASSERT_TRUE(reader.set_FileName(file).ok());
        clsID3v2 s2;
        fill(s2);
        ASSERT_TRUE((keep ? s2.Save() : s2.SaveWithoutTag()).ok());
        ASSERT_TRUE(clsID3v1().SaveWithoutTag().ok());
    }
    void saveEmpty() {
        save([](clsID3v2&) {});
    }
    id3v2::Tag tagOf() const {
        const Bytes bytes = test::readFile(file);
        auto header = id3v2::parseHeader(bytes);
        EXPECT_TRUE(header);
        if (!header) return {};
        EXPECT_EQ(header->major, 3);
        return id3v2::parseTag(*header, ByteView(bytes).subspan(10, header->size));
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& f : tagOf().frames) out.push_back(f.id);
        return out;
    }
    Bytes payload(const std::string& id) const {
        for (const auto& f : tagOf().frames)
            if (f.id == id) return f.data;
        ADD_FAILURE() << "no frame " << id;
        return {};
    }
    Bytes fileBytes() const { return test::readFile(file); }
    // The bytes after the tag, for checking that the audio came through whole.
    Bytes afterTag() const {
        const Bytes bytes = fileBytes();
        auto header = id3v2::parseHeader(bytes);
        const std::size_t start = header ? 10 + header->size : 0;
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    }

    test::TempDir dir;
    test::RecordingSink sink;
    const std::filesystem::path file = dir / "song.mp3";
    const Bytes audio = Mp3Builder().mpegFrames({}, 3).build();
};

TEST_F(ID3v2Write, AFileWithoutATagGetsTagAndPaddingBeforeItsAudio) {
    save([](clsID3v2& t) { t.set_tTitle("Song"); });
    const Bytes bytes = fileBytes();
    auto header = id3v2::parseHeader(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->major, 3);
    EXPECT_EQ(header->revision, 0);
    EXPECT_EQ(header->flags, 0);
    // TIT2 (10 + 5) and 1 KiB of padding for the next saves, all counted in the tag size.
    EXPECT_EQ(header->size, 15u + 1024u);
    EXPECT_EQ(bytes.size(), 10 + header->size + audio.size());
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(10 + 15, 1024), Bytes(1024, 0)));
    EXPECT_TRUE(bytesEqual(afterTag(), audio));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(ID3v2Write, SavingAgainNeverGrowsTheFile) {
    auto fill = [](clsID3v2& t) {
        t.set_tTitle("Song");
        t.set_cComment("c");
    };
    save(fill);
    const std::size_t first = fileBytes().size();
    save(fill);
    save(fill);
    EXPECT_EQ(fileBytes().size(), first);
    EXPECT_TRUE(bytesEqual(afterTag(), audio));

    // A file that earlier versions saved: 7-bit frame sizes and 99 zero bytes outside the tag.
    const std::string lyrics(300, 'l');
    test::writeFile(
        file,
        Mp3Builder()
            .id3v2(3, {test::frame3SevenBit("USLT", concat({text0("eng"), kZero, bytesOf(lyrics)})),
                       test::frame3SevenBit("TIT2", text0("Old"))})
            .zeros(99 * 3)
            .raw(audio)
            .build());
    clsID3v2 old;
    ASSERT_TRUE(old.set_FileName(file).ok());
    EXPECT_EQ(old.iText(), lyrics);
    EXPECT_EQ(old.tTitle(), "Old");
    save([&](clsID3v2& t) {
        t.set_tTitle("Old");
        t.set_iText(lyrics);
    });
    EXPECT_TRUE(bytesEqual(afterTag(), audio));
    const std::size_t once = fileBytes().size();
    save([&](clsID3v2& t) {
        t.set_tTitle("Old");
        t.set_iText(lyrics);
    });
    EXPECT_EQ(fileBytes().size(), once);
}

TEST_F(ID3v2Write, ZerosAfterTheTagAreDroppedOnlyBeforeTheStream) {
    // Zeros are old padding only when the audio stream follows them; before anything else (a
    // header that no frame follows) they may belong to it and are kept with it.
    Bytes notAFrame = test::mpegHeaderBytes({});
    notAFrame.resize(200, 0x11);
    const Bytes freeFormat =
        Mp3Builder().mpegFrames({.bitrateIndex = 0, .freeLength = 700}, 3).build();
    struct Row {
        const char* name;
        Bytes afterZeros;
        bool dropped;
    };
    const Row rows[] = {
        {"the stream", audio, true},
        {"a header that no frame follows", concat({notAFrame, audio}), false},
        {"a free-format stream", freeFormat, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::writeFile(file, Mp3Builder()
                                  .id3v2(3, {frame3("TIT2", text0("Old"))})
                                  .zeros(120)
                                  .raw(r.afterZeros)
                                  .build());
        saveEmpty();
        EXPECT_TRUE(bytesEqual(afterTag(),
                               r.dropped ? r.afterZeros : concat({Bytes(120, 0), r.afterZeros})));
    }
}

TEST_F(ID3v2Write, FramesInTheirOrderWithPlainSizes) {
    const Bytes picture = [] {
        Bytes p{0xFF, 0xD8, 0xFF, 0xE0};
        p.resize(50000, 0x5A);
        return p;
    }();
    test::writeFile(dir / "cover.jpg", picture);
    save([&](clsID3v2& t) {
        t.set_cComment("Comment");
        t.set_tGenreUser("User");
        t.set_nGenreStandart(18);
        t.set_tAlbum("Album");
        t.set_tArtist("Artist");
        t.set_tComposer("Composer");
        t.set_tCopyright("Copyright");
        t.set_tEncoded("Encoder");
        t.set_tOriginal("Original");
        t.set_tTitle(std::string(200, 'T'));
        t.set_tTrack("7");
        t.set_tYear("2001");
        t.set_wUrl("http://example.org/");
        t.set_iText("Lyrics");
        ASSERT_TRUE(t.set_PictureIN(dir / "cover.jpg").ok());
    });
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"USLT", "TCOP", "TALB", "TPE1", "COMM", "TCOM", "TENC",
                                        "TCON", "TOPE", "TIT2", "TRCK", "WXXX", "TYER", "APIC"}));
    const Bytes bytes = fileBytes();
    auto at = [&](std::string_view id) {
        const auto it = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
        return static_cast<std::size_t>(it - bytes.begin());
    };
    // 201 and 50023 as plain 32-bit numbers, which every other reader expects in version 2.3.
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(at("TIT2") + 4, 6), Bytes{0, 0, 0, 0xC9, 0, 0}));
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(at("APIC") + 4, 4), Bytes{0, 0, 0xC3, 0x67}));
    EXPECT_TRUE(bytesEqual(payload("APIC"), concat({bytesOf("\0image/jpeg\0\x03"
                                                            "cover.jpg\0"),
                                                    picture})));
    EXPECT_TRUE(bytesEqual(payload("COMM"), bytesOf("\0engMade by Tunesmith\0Comment")));
    EXPECT_TRUE(bytesEqual(payload("USLT"), bytesOf("\0eng\0Lyrics")));
    EXPECT_TRUE(bytesEqual(payload("WXXX"), bytesOf("\0\0http://example.org/")));
    EXPECT_TRUE(bytesEqual(payload("TCON"), bytesOf("\0(17)User")));
    // The picture's bytes end the known frames, and the padding follows.
    const std::size_t tagEnd = 10 + id3v2::parseHeader(bytes)->size;
    const std::size_t framesEnd = at("APIC") + 10 + payload("APIC").size();
    EXPECT_TRUE(
        bytesEqual(ByteView(bytes).subspan(framesEnd - picture.size(), picture.size()), picture));
    EXPECT_EQ(tagEnd - framesEnd, clsID3v2::paddingFor(framesEnd - 10));
    EXPECT_TRUE(bytesEqual(ByteView(bytes).subspan(framesEnd, tagEnd - framesEnd),
                           Bytes(tagEnd - framesEnd, 0)));

    clsID3v2 back;
    ASSERT_TRUE(back.set_FileName(file).ok());
    EXPECT_EQ(back.tTitle(), std::string(200, 'T'));
    EXPECT_EQ(back.nGenreStandart(), 18);
    EXPECT_EQ(back.tGenreUser(), "User");
    EXPECT_EQ(back.cComment(), "Comment");
    EXPECT_EQ(back.iText(), "Lyrics");
    EXPECT_EQ(back.wUrl(), "http://example.org/");
    ASSERT_TRUE(back.picture());
    EXPECT_EQ(back.picture()->type, 3);
    EXPECT_EQ(back.picture()->description, "cover.jpg");
}

TEST_F(ID3v2Write, EmptyAndBlankValues) {
    save([](clsID3v2& t) {
        t.set_cComment("");
        t.set_tGenreUser("");
        t.set_nGenreStandart(0);
        t.set_tTitle("");
        t.set_iText("");
        t.set_wUrl("");
        (void)t.set_PictureIN("");
    });
    // No "(-1)" genre frame: other programs would show a genre of that name.
    EXPECT_EQ(ids(), std::vector<std::string>{"COMM"});
    EXPECT_TRUE(bytesEqual(payload("COMM"), bytesOf("\0engMade by Tunesmith\0")));

    save([](clsID3v2& t) {
        t.set_tArtist("   ");
        t.set_iText("  ");
        t.set_wUrl(" ");
        t.set_cComment("   ");
    });
    EXPECT_TRUE(bytesEqual(payload("TPE1"), Bytes{0}));
    EXPECT_EQ(payload("USLT").size(), 5u);
    EXPECT_EQ(payload("WXXX").size(), 2u);
    EXPECT_TRUE(bytesEqual(payload("COMM"), bytesOf("\0engMade by Tunesmith\0   ")));

    // Position 0 with a user genre writes the user genre alone.
    save([](clsID3v2& t) {
        t.set_tGenreUser(" Trip-Hop ");
        t.set_nGenreStandart(0);
    });
    EXPECT_TRUE(bytesEqual(payload("TCON"), bytesOf("\0Trip-Hop")));
}

TEST_F(ID3v2Write, TheGenreFrameTakesTheUserGenreHeldWhenThePositionIsSet) {
    save([](clsID3v2& t) {
        t.set_nGenreStandart(18);
        t.set_tGenreUser("Late");
    });
    EXPECT_TRUE(bytesEqual(payload("TCON"), bytesOf("\0(17)")));
}

TEST_F(ID3v2Write, EncodingFollowsWhatOtherReadersWouldSee) {
    struct Row {
        const char* name;
        CodePageId codePage;
        bool legacy;
        std::string text;
        Bytes expected;
        const char* readBack = nullptr;  // when it reads back otherwise
    };
    const Bytes utf16 = concat({Bytes{1}, unicode::encodeUtf16WithBom("Группа")});
    const auto utf16Of = [](std::string_view text) {
        return concat({Bytes{1}, unicode::encodeUtf16WithBom(text)});
    };
    const test::ScopedTagCodePage codePage(CodePageId::Windows1251);
    const Row rows[] = {
        {"ascii", CodePageId::Windows1251, false, "Band", bytesOf("\0Band")},
        {"cyrillic", CodePageId::Windows1251, false, "Группа", utf16},
        {"latin letters in 1251", CodePageId::Windows1251, false, "Café",
         concat({Bytes{1}, unicode::encodeUtf16WithBom("Café")})},
        {"latin letters in 1252", CodePageId::Windows1252, false, "Café", bytesOf("\0Caf\xE9")},
        {"euro sign in 1252", CodePageId::Windows1252, false, "5€",
         concat({Bytes{1}, unicode::encodeUtf16WithBom("5€")})},
        {"outside the code page", CodePageId::Windows1251, false, "日本",
         concat({Bytes{1}, unicode::encodeUtf16WithBom("日本")})},
        {"legacy code page text", CodePageId::Windows1251, true, "Группа",
         bytesOf("\0\xC3\xF0\xF3\xEF\xEF\xE0")},
        // Automatic writes byte 0 only for text that it reads back and ISO-8859-1 readers read.
        {"latin letters, automatic", CodePageId::Automatic, false, "Café", bytesOf("\0Caf\xE9")},
        {"cyrillic, automatic", CodePageId::Automatic, false, "Группа", utf16},
        {"euro sign, automatic", CodePageId::Automatic, false, "5€", utf16Of("5€")},
        // Read back, it is taken for mojibake of the Cyrillic it reads as, and shown repaired.
        {"latin letters that would read as cyrillic", CodePageId::Automatic, false, "Ïåñíÿ",
         utf16Of("Ïåñíÿ"), "Песня"},
        {"a cyrillic letter that would read as latin", CodePageId::Automatic, false, "й",
         utf16Of("й")},
        {"both scripts, automatic", CodePageId::Automatic, false, "Björk и Ёлка",
         utf16Of("Björk и Ёлка")},
        {"legacy cyrillic, automatic", CodePageId::Automatic, true, "Группа",
         bytesOf("\0\xC3\xF0\xF3\xEF\xEF\xE0")},
        {"legacy latin, automatic", CodePageId::Automatic, true, "Café", bytesOf("\0Caf\xE9")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setTagCodePage(r.codePage);
        setWriteLegacyCodePageText(r.legacy);
        // A fresh file: a value that is already in the file would be kept as it stands.
        test::writeFile(file, audio);
        save([&](clsID3v2& t) { t.set_tArtist(r.text); });
        EXPECT_TRUE(bytesEqual(payload("TPE1"), r.expected));
        clsID3v2 back;
        ASSERT_TRUE(back.set_FileName(file).ok());
        EXPECT_EQ(back.tArtist(), r.readBack ? r.readBack : r.text);
    }
    setTagCodePage(CodePageId::Windows1251);
    setWriteLegacyCodePageText(false);

    // A UTF-16 comment has a UTF-16 description with its two-byte terminator.
    save([](clsID3v2& t) { t.set_cComment("Привет"); });
    EXPECT_TRUE(bytesEqual(
        payload("COMM"),
        concat({Bytes{1}, bytesOf("eng"), unicode::encodeUtf16WithBom("Made by Tunesmith"),
                Bytes{0, 0}, unicode::encodeUtf16WithBom("Привет")})));
}

TEST_F(ID3v2Write, UnknownFramesAreCarriedAfterTheKnownOnes) {
    const Bytes txxx = frame3("TXXX", concat({text0("key"), kZero, bytesOf("value")}));
    const Bytes priv = frame3("PRIV", bytesOf("owner\0\x01\x02\x03"));
    const Bytes popm = frame3("POPM", bytesOf("a@b.c\0\xFF\0\0\0\x05"));
    const Bytes itunes =
        frame3("COMM", concat({text0("eng"), bytesOf("iTunNORM"), kZero, bytesOf(" 00000A")}));
    const Bytes ours =
        frame3("COMM", concat({text0("eng"), bytesOf("Made by Tunesmith"), kZero, bytesOf("old")}));
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE1};
    const Bytes back = frame3(
        "APIC", concat({text0("image/jpeg"), kZero, Bytes{4}, bytesOf("back"), kZero, jpeg}));
    const Bytes front = frame3("APIC", concat({text0("image/jpeg"), kZero, Bytes{3}, kZero, jpeg}));
    test::writeFile(
        file, Mp3Builder()
                  .id3v2(3,
                         {txxx, frame3("TIT2", text0("Old")), itunes, ours,
                          frame3("COMM", concat({text0("eng"), kZero, bytesOf("Mine")})), priv,
                          back, front, popm, frame3("TDRC", text0("2001"))},
                         40)
                  .raw(audio)
                  .build());
    clsID3v2 reader;
    ASSERT_TRUE(reader.set_FileName(file).ok());
    EXPECT_EQ(reader.cComment(), "Mine");
    EXPECT_EQ(reader.tYear(), "2001");
    save([&](clsID3v2& t) {
        t.set_tTitle("New");
        t.set_cComment(reader.cComment());
        t.set_tYear(reader.tYear());
        ASSERT_TRUE(t.set_PictureIN(reader.PictureIN()).ok());
    });
    // Every comment but the one shown is carried, whatever its description (ours of an earlier
    // save too); the one shown, not changed, stays as it was.
    EXPECT_EQ(ids(), (std::vector<std::string>{"COMM", "TIT2", "TYER", "APIC", "TXXX", "COMM",
                                               "COMM", "PRIV", "APIC", "POPM"}));
    const auto frames = tagOf().frames;
    EXPECT_TRUE(bytesEqual(frames[0].data, concat({text0("eng"), kZero, bytesOf("Mine")})));
    EXPECT_TRUE(bytesEqual(frames[4].data, ByteView(txxx).subspan(10)));
    EXPECT_TRUE(bytesEqual(frames[5].data, ByteView(itunes).subspan(10)));
    EXPECT_TRUE(bytesEqual(frames[6].data, ByteView(ours).subspan(10)));
    EXPECT_TRUE(bytesEqual(frames[7].data, ByteView(priv).subspan(10)));
    EXPECT_TRUE(bytesEqual(frames[8].data, ByteView(back).subspan(10)));
    EXPECT_TRUE(bytesEqual(frames[9].data, ByteView(popm).subspan(10)));
    // The kept picture keeps the front cover's type.
    EXPECT_EQ(frames[3].data[1 + 10 + 1], 3);
    EXPECT_TRUE(bytesEqual(afterTag(), audio));
}

// What another program does to a file: `from` replaced by `to`, of its length, in place.
void replaceInPlace(const std::filesystem::path& file, std::string_view from, std::string_view to) {
    const Bytes bytes = test::readFile(file);
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(at - bytes.begin());
    out.write(to.data(), static_cast<std::streamsize>(to.size()));
}

// The save, and the ID3v1 read after the ID3v2 one, may take the bytes as the read before them
// found them, instead of reading them again, only while the file is as it was then.
TEST_F(ID3v2Write, ASaveTakesInWhatAnotherProgramChangedSinceTheRead) {
    const std::vector<Bytes> frames = {frame3("TIT2", text0("Old")), frame3("TPUB", text0("aaaa"))};
    test::writeFile(file, Mp3Builder()
                              .id3v2(3, frames, 200)
                              .raw(audio)
                              .id3v1(test::V1{.title = "One", .artist = "cccc"})
                              .build());
    // A file changed a moment ago is always read again; this one has settled.
    test::TestClock clock;
    clock.settleFiles();
    clsID3v2 reader;
    ASSERT_TRUE(reader.set_FileName(file).ok());
    // Another program changes a frame and the ID3v1 record in place, the file's size kept.
    replaceInPlace(file, "aaaa", "bbbb");
    replaceInPlace(file, "cccc", "dddd");
    clsID3v2 w;
    w.set_tTitle("A title that moves the frames after it");
    ASSERT_TRUE(w.Save().ok());
    clsID3v1 v;
    v.set_FileName(currentTagFile());
    EXPECT_EQ(v.sArtist(), "dddd" + std::string(26, ' '));
    v.set_sTitle("Two");
    ASSERT_TRUE(v.Save().ok());
    EXPECT_TRUE(bytesEqual(payload("TPUB"), text0("bbbb")));
    const Bytes rest = afterTag();
    ASSERT_EQ(rest.size(), audio.size() + clsID3v1::kRecordSize);
    EXPECT_TRUE(bytesEqual(ByteView(rest).first(audio.size()), audio));
    clsID3v1 back;
    back.set_FileName(file);
    EXPECT_EQ(back.sTitle(), "Two" + std::string(27, ' '));
    EXPECT_EQ(back.sArtist(), "dddd" + std::string(26, ' '));
}

// In a batch the read of a file is the first step of its save, made with the file locked: a file
// that another program changes between the read and the save is named as failed and left as that
// program made it (its values read would no longer be its own), here one changed after its read
// and one changed both before and after it; the others are saved.
TEST_F(ID3v2Write, AFileChangedBetweenItsReadAndItsSaveInABatchIsLeftAlone) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir / ("batch" + std::to_string(i) + ".mp3"));
        test::writeFile(files.back(),
                        Mp3Builder()
                            .id3v2(3,
                                   {frame3("TIT2", text0("Title " + std::to_string(i))),
                                    frame3("TPUB", text0("aaaa"))},
                                   100)
                            .raw(audio)
                            .build());
    }
    auto publisherOf = [](const std::filesystem::path& path) -> Bytes {
        const Bytes bytes = test::readFile(path);
        const auto header = id3v2::parseHeader(bytes);
        if (!header) return {};
        for (const auto& f :
             id3v2::parseTag(*header, ByteView(bytes).subspan(10, header->size)).frames)
            if (f.id == "TPUB") return f.data;
        return {};
    };
    test::TestClock clock;
    clock.settleFiles();
    std::vector<save::Batch::Failure> failures;
    {
        save::Batch batch;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i == 3) replaceInPlace(files[i], "aaaa", "eeee");  // just before its read
            clsID3v2 r;
            ASSERT_TRUE(r.set_FileName(files[i]).ok());
            EXPECT_EQ(r.tTitle(), "Title " + std::to_string(i));
            if (i == 1) replaceInPlace(files[i], "aaaa", "bbbb");
            if (i == 3) replaceInPlace(files[i], "eeee", "ffff");
            clsID3v2 w;
            w.set_tTitle("A saved title " + std::to_string(i));
            ASSERT_TRUE(w.Save().ok());
            ASSERT_TRUE(clsID3v1().SaveWithoutTag().ok());
        }
        batch.finish();
        failures = batch.takeFailures();
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].file, files[1]);
    EXPECT_EQ(failures[1].file, files[3]);
    EXPECT_EQ(sink.messages.size(), 2u);
    const char* titles[] = {"A saved title 0", "Title 1", "A saved title 2", "Title 3"};
    const char* publishers[] = {"aaaa", "bbbb", "aaaa", "ffff"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        clsID3v2 back;
        ASSERT_TRUE(back.set_FileName(files[i]).ok());
        EXPECT_EQ(back.tTitle(), titles[i]);
        EXPECT_TRUE(bytesEqual(publisherOf(files[i]), text0(publishers[i])));
    }
}

// Saves held by a batch give the very bytes of the same saves made one by one: in place, for a
// tag larger than the first read, and through a copy when the new tag outgrows the old one's
// place.
TEST_F(ID3v2Write, SavesInABatchGiveTheBytesOfTheSavesOneByOne) {
    struct Case {
        std::string oldTitle;
        std::size_t padding;
        std::string newTitle;
    };
    const Case cases[] = {
        {"Old", 300, "A new title"},
        {std::string(9000, 'x'), 100, "Short"},
        {"Old", 0, std::string(400, 't')},
    };
    std::vector<std::filesystem::path> together, alone;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Bytes bytes =
            Mp3Builder()
                .id3v2(3, {frame3("TIT2", text0(cases[i].oldTitle)), frame3("TPUB", text0("p"))},
                       cases[i].padding)
                .raw(audio)
                .id3v1(test::V1{.title = "One"})
                .build();
        together.push_back(dir / ("together" + std::to_string(i) + ".mp3"));
        alone.push_back(dir / ("alone" + std::to_string(i) + ".mp3"));
        test::writeFile(together.back(), bytes);
        test::writeFile(alone.back(), bytes);
    }
    auto saveTitle = [](const std::filesystem::path& path, const std::string& title) {
        clsID3v2 r;
        ASSERT_TRUE(r.set_FileName(path).ok());
        clsID3v2 w;
        w.set_tTitle(title);
        ASSERT_TRUE(w.Save().ok());
        clsID3v1 v;
        v.set_sTitle(title);
        ASSERT_TRUE(v.Save().ok());
    };
    test::TestClock clock;
    clock.settleFiles();
    {
        save::Batch batch;
        for (std::size_t i = 0; i < together.size(); ++i) saveTitle(together[i], cases[i].newTitle);
        batch.finish();
        EXPECT_TRUE(batch.takeFailures().empty());
    }
    for (std::size_t i = 0; i < alone.size(); ++i) saveTitle(alone[i], cases[i].newTitle);
    for (std::size_t i = 0; i < together.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(bytesEqual(test::readFile(together[i]), test::readFile(alone[i])));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ID3v2Write, FramesOfVersion24AreCarriedInVersion23Form) {
    const Bytes utf8 = concat({Bytes{3}, bytesOf("desc"), kZero, bytesOf("значение")});
    test::writeFile(
        file,
        Mp3Builder()
            .id3v2(4, {frame4("TXXX", utf8), frame4("TSOP", concat({Bytes{3}, bytesOf("Sort")})),
                       frame4("PRIV", bytesOf("x\0y"), 0x4000),               // discard on change
                       frame4("PCNT", bytesOf("\x00\x00\x00\x07"), 0x1000)})  // read-only
            .raw(audio)
            .build());
    saveEmpty();
    const auto tag = tagOf();
    ASSERT_EQ(ids(), (std::vector<std::string>{"TXXX", "TSOP", "PCNT"}));
    EXPECT_TRUE(bytesEqual(tag.frames[0].data,
                           concat({Bytes{1}, unicode::encodeUtf16WithBom("desc"), Bytes{0, 0},
                                   unicode::encodeUtf16WithBom("значение")})));
    EXPECT_TRUE(
        bytesEqual(tag.frames[1].data, concat({Bytes{1}, unicode::encodeUtf16WithBom("Sort")})));
    EXPECT_TRUE(tag.frames[2].readOnly);
}

TEST_F(ID3v2Write, ANewPictureIsAFrontCoverOfItsOwnType) {
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D};
    test::writeFile(dir / "обложка.png", png);
    save([&](clsID3v2& t) { ASSERT_TRUE(t.set_PictureIN(dir / "обложка.png").ok()); });
    clsID3v2 back;
    ASSERT_TRUE(back.set_FileName(file).ok());
    ASSERT_TRUE(back.picture());
    EXPECT_EQ(back.picture()->mime, "image/png");
    EXPECT_EQ(back.picture()->type, 3);
    EXPECT_EQ(back.picture()->description, "обложка.png");
    EXPECT_TRUE(bytesEqual(back.picture()->data, png));

    clsID3v2 t;
    test::writeFile(dir / "empty.jpg", Bytes{});
    EXPECT_FALSE(t.set_PictureIN(dir / "empty.jpg").ok());
    EXPECT_FALSE(t.set_PictureIN(dir / "missing.jpg").ok());
}

TEST_F(ID3v2Write, AnEmptyTagHeaderIsCopiedBySaveAndDroppedWithoutTag) {
    const Bytes emptyHeader = test::tagHeader(3, 0);
    test::writeFile(file, concat({emptyHeader, audio}));
    saveEmpty();
    EXPECT_TRUE(bytesEqual(afterTag(), concat({emptyHeader, audio})));
    test::writeFile(file, concat({emptyHeader, audio}));
    save([](clsID3v2&) {}, false);
    EXPECT_TRUE(bytesEqual(fileBytes(), audio));
}

TEST_F(ID3v2Write, SaveWithoutTagKeepsOnlyTheAudio) {
    test::writeFile(file, Mp3Builder()
                              .id3v2(4, {frame4("TIT2", text0("x"))}, 30, 0x10)
                              .raw(bytesOf("3DI\x04\0\x10\0\0\0\x2F"))  // the footer
                              .zeros(10)
                              .raw(audio)
                              .id3v1({.title = "v1"})
                              .build());
    save([](clsID3v2&) {}, false);
    // The ID3v1 record goes with the second stage; the rest is the audio.
    EXPECT_TRUE(bytesEqual(fileBytes(), audio));
}

TEST_F(ID3v2Write, SavesActOnTheCurrentFileOnly) {
    // Without a current file there is nothing to save; the failure is said once.
    ASSERT_TRUE(clsID3v2().set_FileName("").ok());
    EXPECT_FALSE(clsID3v2().Save().ok());
    EXPECT_FALSE(clsID3v1().Save().ok());
    EXPECT_EQ(sink.messages.size(), 1u);
    sink.clear();
    // The second stage alone finds no copy to finish and leaves the file as it is.
    clsID3v2 reader;
    ASSERT_TRUE(reader.set_FileName(file).ok());
    EXPECT_FALSE(clsID3v1().Save().ok());
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_TRUE(bytesEqual(fileBytes(), audio));
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(ID3v2Write, ANewTagWithoutAudioAfterItIsNotTakenForAnId3v1Record) {
    // A file with nothing after the new tag, whose last 128 bytes (the picture's last 29 and the
    // padding) begin with "TAG": the record goes after the tag, never over its end.
    Bytes picture{0xFF, 0xD8};
    picture.resize(400 - 29, 'a');
    append(picture, "TAG");
    picture.resize(400, 'a');
    test::writeFile(dir / "cover.jpg", picture);
    test::writeFile(file, Bytes{});
    clsID3v2 reader;
    ASSERT_TRUE(reader.set_FileName(file).ok());
    clsID3v2 s2;
    ASSERT_TRUE(s2.set_PictureIN(dir / "cover.jpg").ok());
    ASSERT_TRUE(s2.Save().ok());
    clsID3v1 s1;
    s1.set_sTitle("v1");
    ASSERT_TRUE(s1.Save().ok());
    clsID3v2 back;
    ASSERT_TRUE(back.set_FileName(file).ok());
    ASSERT_TRUE(back.picture());
    EXPECT_TRUE(bytesEqual(back.picture()->data, picture));
    EXPECT_EQ(fileBytes().size(), 10 + back.HSize() + 128);
}

TEST_F(ID3v2Write, ACommentReplacesTheOneShownAndKeepsItsLanguageAndDescription) {
    auto comm = [](std::string_view language, std::string_view description, std::string_view text) {
        return frame3("COMM",
                      concat({text0(language), bytesOf(description), kZero, bytesOf(text)}));
    };
    test::writeFile(file, Mp3Builder()
                              .id3v2(3, {comm("rus", "", "First"), comm("eng", "", "Second"),
                                         comm("rus", "", "Twin of the first"),
                                         comm("eng", "Made by Tunesmith", "Old of ours"),
                                         comm("eng", "iTunNORM", " 0000")})
                              .raw(audio)
                              .build());
    save([](clsID3v2& t) { t.set_cComment("New"); });
    // A twin of the one replaced would stand beside it with the same language and description,
    // which readers take for the comment: it goes. The others stay.
    std::vector<Bytes> comments;
    for (const auto& f : tagOf().frames)
        if (f.id == "COMM") comments.push_back(f.data);
    EXPECT_EQ(
        comments,
        (std::vector<Bytes>{
            concat({text0("rus"), kZero, bytesOf("New")}),
            concat({text0("eng"), kZero, bytesOf("Second")}),
            concat({text0("eng"), bytesOf("Made by Tunesmith"), kZero, bytesOf("Old of ours")}),
            concat({text0("eng"), bytesOf("iTunNORM"), kZero, bytesOf(" 0000")})}));
    clsID3v2 back;
    ASSERT_TRUE(back.set_FileName(file).ok());
    EXPECT_EQ(back.cComment(), "New");

    // Without a comment to replace, the new one is ours, in English; the others stay.
    test::writeFile(file,
                    Mp3Builder().id3v2(3, {comm("eng", "iTunNORM", " 0000")}).raw(audio).build());
    save([](clsID3v2& t) { t.set_cComment("Mine"); });
    EXPECT_EQ(ids(), (std::vector<std::string>{"COMM", "COMM"}));
    EXPECT_TRUE(bytesEqual(payload("COMM"), concat({text0("eng"), bytesOf("Made by Tunesmith"),
                                                    kZero, bytesOf("Mine")})));
}

TEST_F(ID3v2Write, APictureOfAFileWithALongNameStillHasItsPictureFile) {
    const std::string name = std::string(251, 'n') + ".mp3";
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 7};
    test::writeFile(
        dir / name,
        Mp3Builder()
            .id3v2(3, {frame3("APIC", concat({text0("image/jpeg"), kZero, Bytes{3}, kZero, jpeg}))})
            .raw(audio)
            .build());
    clsID3v2 t;
    ASSERT_TRUE(t.set_FileName(dir / name).ok());
    ASSERT_FALSE(t.PictureIN().empty());
    EXPECT_EQ(t.PictureIN().filename().string().size(), 255u);
    EXPECT_TRUE(bytesEqual(test::readFile(t.PictureIN()), jpeg));
}

}  // namespace
}  // namespace tsm
