// Tags that mutagen writes, as ID3v2.3 in UTF-16 and ID3v2.4 in UTF-8, some reshaped with
// unsynchronisation or an extended header (which mutagen never writes itself): we read what
// mutagen reads, and after our save mutagen and TagLib find every frame we do not own unchanged.

#include <gtest/gtest.h>

#include <id3v2tag.h>
#include <mpegfile.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PeerSupport.h"
#include "metadata/GenreList.h"
#include "support/TestSupport.h"

namespace tsm::test::peers {
namespace {

namespace fs = std::filesystem;

struct MutagenCase {
    const char* name;
    int version;
    // id3peer.py reshape's options: "--unsync" (in 2.4 every frame flagged), "--unsync-tag-flag"
    // (in 2.4 only the tag header flagged), "--extended"; empty for mutagen's tag as it wrote it.
    const char* reshape;
    bool unsync;
    bool extended;
    // mutagen reads an extended header of an unsynchronised 2.3 tag as if it were not part of
    // the tag's size, reads that many bytes of audio into the tag, and then finds the
    // unsynchronisation invalid: it cannot check that file, only the one before reshaping.
    bool mutagenReadsReshaped = true;
};

const std::string kMutagenComment = repeatToLength("Комментарий, записанный mutagen. ", 300);
const std::string kMutagenLyrics = repeatToLength("Строка песни\n", 600);

json mutagenRecipe(int version) {
    const int enc = version == 4 ? 3 : 1;
    auto text = [enc](const char* id, const std::vector<std::string>& values) {
        return json{{"id", id}, {"encoding", enc}, {"text", values}};
    };
    json frames = json::array({
        text("TIT2", {"Звезда по имени Солнце"}),
        text("TPE1", version == 4 ? std::vector<std::string>{"Кино", "Виктор Цой"}
                                  : std::vector<std::string>{"Кино"}),
        text("TALB", {"Группа крови"}),
        text("TRCK", {"3/12"}),
        text("TCOM", {"Виктор Цой"}),
        text("TOPE", {"Original Artist"}),
        text("TCOP", {"℗ 1988 Мелодия"}),
        text("TENC", {"LAME 3.100"}),
        text("TCON", {version == 4 ? "17" : "(17)Русский рок"}),
        text("TPE2", {"Кино"}),
        text("TPOS", {"1/2"}),
        text("TBPM", {"120"}),
        json{{"id", "COMM"},
             {"encoding", enc},
             {"lang", "eng"},
             {"desc", ""},
             {"text", {kMutagenComment}}},
        json{{"id", "COMM"},
             {"encoding", enc},
             {"lang", "eng"},
             {"desc", "Другой"},
             {"text", {"Второй комментарий"}}},
        json{{"id", "USLT"},
             {"encoding", enc},
             {"lang", "eng"},
             {"desc", ""},
             {"text", kMutagenLyrics}},
        json{{"id", "WXXX"}, {"encoding", enc}, {"desc", ""}, {"url", "http://example.org/kino"}},
        json{{"id", "APIC"},
             {"encoding", enc},
             {"mime", "image/png"},
             {"type", 3},
             {"desc", "Обложка"},
             {"data_hex", hexString(pictureBytes(true, 6000))}},
        json{{"id", "APIC"},
             {"encoding", enc},
             {"mime", "image/jpeg"},
             {"type", 4},
             {"desc", "Back"},
             {"data_hex", hexString(pictureBytes(false, 2500))}},
        json{{"id", "TXXX"}, {"encoding", enc}, {"desc", "CATALOGNUMBER"}, {"text", {"MEL-1988"}}},
        json{{"id", "TXXX"}, {"encoding", enc}, {"desc", "Несколько"}, {"text", {"один", "два"}}},
        json{{"id", "TXXX"}, {"encoding", 0}, {"desc", "Latin1"}, {"text", {"ÿÿ façade"}}},
        json{{"id", "PRIV"},
             {"owner", "WM/MediaClassPrimaryID"},
             {"data_hex", "bc7d60d1e3e34b40ff00ffe0ffff"}},
        json{{"id", "POPM"}, {"email", "rating@example.org"}, {"rating", 196}, {"count", 42}},
        json{{"id", "UFID"},
             {"owner", "http://musicbrainz.org"},
             {"data_hex", hexString(asBytes("5ba0a3a8-7f51-4b5e-bb2c-5d1f1e1c1d1e"))}},
    });
    if (version == 4) {
        frames.push_back(text("TDRC", {"1988-05-06"}));
    } else {
        frames.push_back(text("TYER", {"1988"}));
        frames.push_back(text("TDAT", {"0605"}));
    }
    return json{{"version", version}, {"padding", 512}, {"frames", frames}};
}

// The frame as mutagen read it before our save, and after it: the same but for the encoding of
// text that 2.4 stores as UTF-8 or UTF-16BE, which 2.3 has only as UTF-16.
void expectSameFrame(const json& before, const json& after) {
    json b = before, a = after;
    if (b.contains("encoding") && (b.at("encoding") == 2 || b.at("encoding") == 3)) {
        EXPECT_EQ(a.at("encoding"), 1);
        b.erase("encoding");
        a.erase("encoding");
    }
    EXPECT_EQ(a.dump(), b.dump());
}

// mutagen's view of the tag after our save, against its view before: every frame unchanged except
// the ones we own, which hold what we wrote.
void expectKeptThroughSave(const json& before, const json& after, const std::string& newTitle) {
    EXPECT_EQ(after.at("version"), json::array({2, 3, 0}));
    EXPECT_EQ(after.at("unsync"), false);
    EXPECT_EQ(after.at("extended"), false);
    EXPECT_EQ(after.at("unknown"), json::array());
    const json& was = before.at("frames");
    const json& now = after.at("frames");
    std::set<std::string> handled;
    auto check = [&](const std::string& oldKey, const std::string& newKey, auto compare) {
        SCOPED_TRACE(oldKey + " -> " + newKey);
        handled.insert(oldKey);
        handled.insert(newKey);
        ASSERT_TRUE(was.contains(oldKey));
        ASSERT_TRUE(now.contains(newKey));
        compare(was.at(oldKey), now.at(newKey));
    };

    check("TIT2", "TIT2",
          [&](const json&, const json& n) { EXPECT_EQ(n.at("text"), json::array({newTitle})); });
    // Our text frames: the same text; 2.4 values are joined with "/" in one 2.3 text.
    for (const char* id :
         {"TPE1", "TALB", "TRCK", "TCOM", "TOPE", "TCOP", "TENC", "TPE2", "TPOS"}) {
        check(id, id, [](const json& w, const json& n) {
            EXPECT_EQ(n.at("text"), json::array({joined(w.at("text"))}));
        });
    }
    if (was.contains("TDRC")) {
        // 2.3 has no TDRC: the year of it becomes TYER.
        check("TDRC", "TYER", [](const json& w, const json& n) {
            EXPECT_EQ(n.at("text"),
                      json::array({w.at("text").at(0).get<std::string>().substr(0, 4)}));
        });
        // Its day and month ("1988-05-06") go into TDAT as DDMM.
        check("TDRC", "TDAT",
              [](const json&, const json& n) { EXPECT_EQ(n.at("text"), json::array({"0605"})); });
        EXPECT_FALSE(now.contains("TDRC"));
    } else {
        check("TYER", "TYER",
              [](const json& w, const json& n) { EXPECT_EQ(n.at("text"), w.at("text")); });
    }
    // The genre frame in our form ("17" becomes "(17)"): mutagen must see the same genres.
    check("TCON", "TCON",
          [](const json& w, const json& n) { EXPECT_EQ(n.at("genres"), w.at("genres")); });
    // The comment shown, not changed, stays as it was; no comment of ours is added beside it.
    check("COMM::eng", "COMM::eng",
          [](const json& w, const json& n) { EXPECT_EQ(n.at("text"), w.at("text")); });
    EXPECT_FALSE(now.contains(std::string("COMM:") + kOurCommentDescription + ":eng"));
    check("USLT::eng", "USLT::eng", [](const json& w, const json& n) {
        EXPECT_EQ(n.at("text"), w.at("text"));
        EXPECT_EQ(n.at("lang"), w.at("lang"));
    });
    check("WXXX:", "WXXX:", [](const json& w, const json& n) {
        EXPECT_EQ(n.at("url"), w.at("url"));
    });
    // The front cover comes back from its picture file unchanged and is written anew: with its
    // description, its MIME type from its bytes, and an encoding of our choice.
    for (const auto& [key, frame] : was.items()) {
        if (frame.at("id") != "APIC" || frame.at("type") != 3) continue;
        check(key, key, [](const json& w, const json& n) {
            EXPECT_EQ(n.at("desc"), w.at("desc"));
            EXPECT_EQ(n.at("mime"), w.at("mime"));
            EXPECT_EQ(n.at("type"), w.at("type"));
            EXPECT_EQ(n.at("data"), w.at("data"));
        });
    }

    for (const auto& [key, frame] : was.items()) {
        if (handled.count(key)) continue;
        SCOPED_TRACE("carried " + key);
        ASSERT_TRUE(now.contains(key));
        expectSameFrame(frame, now.at(key));
    }
    for (const auto& [key, frame] : now.items())
        EXPECT_TRUE(was.contains(key) || handled.count(key)) << "new frame " << key;
}

std::vector<std::pair<const char*, std::string>> textFieldsOf(const TagValues& v) {
    return {{"title", v.title},
            {"artist", v.artist},
            {"album", v.album},
            {"year", v.year},
            {"track", v.track},
            {"comment", v.comment},
            {"composer", v.composer},
            {"original", v.original},
            {"copyright", v.copyright},
            {"encoded", v.encoded},
            {"url", v.url},
            {"lyrics", v.lyrics},
            {"genre text", v.genreUser},
            {"album artist", v.albumArtist},
            {"disc", v.disc}};
}

void PrintTo(const MutagenCase& c, std::ostream* os) {
    *os << c.name;
}

class MutagenTags : public ::testing::TestWithParam<MutagenCase> {};

TEST_P(MutagenTags, ReadByUsAndKeptThroughOurSave) {
    const MutagenCase& c = GetParam();
    if (!haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
    if (!haveMutagen()) GTEST_SKIP() << "needs mutagen for /usr/bin/python3 (python3-mutagen)";
    const fs::path encoded = encodedAudio(kPlainCbr);
    ASSERT_FALSE(encoded.empty());
    TempDir dir;
    RecordingSink sink;
    const fs::path song = dir / "song.mp3";
    const fs::path plain = dir / "plain.mp3";
    fs::copy_file(encoded, song);
    ASSERT_TRUE(mutagenWrite(song, mutagenRecipe(c.version)));
    fs::copy_file(song, plain);
    json before = mutagenView(song)["id3v2"];
    ASSERT_TRUE(before.is_object());
    ASSERT_EQ(before["version"], json::array({2, c.version, 0}));

    if (*c.reshape) {
        const auto plainSize = fs::file_size(song);
        ASSERT_TRUE(runPeer("reshape " + shellQuote(song.string()) + " " + c.reshape));
        EXPECT_GT(fs::file_size(song), plainSize);
        json reshaped = mutagenView(song)["id3v2"];
        EXPECT_EQ(reshaped["unsync"], c.unsync);
        EXPECT_EQ(reshaped["extended"], c.extended);
        if (c.mutagenReadsReshaped) {
            EXPECT_EQ(reshaped["frames"].dump(), before["frames"].dump());
        }
    }
    const std::map<std::string, std::string> taglibBefore = taglibCarriedFrames(plain);
    ASSERT_GE(taglibBefore.size(), 8u);

    // We read what mutagen reads.
    json& frames = before["frames"];
    const ProgramRead read = readAsProgram(song);
    EXPECT_EQ(read.v2.version(), c.version);
    const std::vector<std::tuple<const char*, std::string, std::string>> texts = {
        {"title", read.v2.tTitle(), joined(frames["TIT2"]["text"])},
        {"artist", read.v2.tArtist(), joined(frames["TPE1"]["text"])},
        {"album", read.v2.tAlbum(), joined(frames["TALB"]["text"])},
        {"track", read.v2.tTrack(), joined(frames["TRCK"]["text"])},
        {"composer", read.v2.tComposer(), joined(frames["TCOM"]["text"])},
        {"original", read.v2.tOriginal(), joined(frames["TOPE"]["text"])},
        {"copyright", read.v2.tCopyright(), joined(frames["TCOP"]["text"])},
        {"encoded", read.v2.tEncoded(), joined(frames["TENC"]["text"])},
        {"album artist", read.v2.tAlbumArtist(), joined(frames["TPE2"]["text"])},
        {"disc", read.v2.tDisc(), joined(frames["TPOS"]["text"])},
        {"year", read.v2.tYear(),
         joined(frames[c.version == 4 ? "TDRC" : "TYER"]["text"]).substr(0, 4)},
        {"comment", read.v2.cComment(), joined(frames["COMM::eng"]["text"])},
        {"lyrics", read.v2.iText(), frames["USLT::eng"]["text"].get<std::string>()},
        {"url", read.v2.wUrl(), frames["WXXX:"]["url"].get<std::string>()},
    };
    for (const auto& [name, ours, theirs] : texts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_EQ(std::string(genreName(read.v2.nGenreStandart())),
              frames["TCON"]["genres"][0].get<std::string>());
    EXPECT_EQ(read.v2.tGenreUser(), c.version == 4 ? "" : "Русский рок");
    json& cover = frames["APIC:Обложка"];
    ASSERT_TRUE(read.v2.picture());
    EXPECT_EQ(read.v2.picture()->mime, cover["mime"].get<std::string>());
    EXPECT_EQ(int{read.v2.picture()->type}, cover["type"].get<int>());
    EXPECT_EQ(hexString(read.v2.picture()->data), cover["data"].get<std::string>());
    EXPECT_EQ(hexString(readFile(read.v2.PictureIN())), cover["data"].get<std::string>());
    ASSERT_TRUE(read.headerFound);
    EXPECT_EQ(read.mpeg.HeaderLocation(), 10 + std::int64_t{read.v2.HSize()});
    EXPECT_EQ(read.mpeg.Frequency(), 44100);
    EXPECT_EQ(read.mpeg.Bitrate(), 128);

    // Our save, changing only the title, keeps every other frame as mutagen reads it.
    const std::string newTitle = "Новое название";
    TagValues values = valuesOf(read.v2);
    values.title = newTitle;
    ASSERT_TRUE(saveAsProgram(values, v1ValuesOf(read.v1)));
    json after = mutagenView(song)["id3v2"];
    ASSERT_TRUE(after.is_object());
    expectKeptThroughSave(before, after, newTitle);

    // TagLib too sees the frames we carried unchanged, and takes our comment as the comment.
    EXPECT_EQ(taglibCarriedFrames(song), taglibBefore);
    {
        TagLib::MPEG::File file(song.c_str(), false);
        ASSERT_NE(file.ID3v2Tag(false), nullptr);
        EXPECT_EQ(utf8(file.ID3v2Tag(false)->title()), newTitle);
        EXPECT_EQ(utf8(file.ID3v2Tag(false)->comment()), read.v2.cComment());
    }

    // And we read back what we read before, but the title.
    const ProgramRead again = readAsProgram(song);
    TagValues expected = valuesOf(read.v2);
    expected.title = newTitle;
    const TagValues got = valuesOf(again.v2);
    const auto want = textFieldsOf(expected), have = textFieldsOf(got);
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(have[i].second, want[i].second);
    }
    EXPECT_EQ(got.genre, expected.genre);
    ASSERT_TRUE(again.v2.picture());
    EXPECT_TRUE(bytesEqual(again.v2.picture()->data, read.v2.picture()->data));
    ASSERT_TRUE(again.headerFound);
    EXPECT_EQ(again.mpeg.HeaderLocation(), 10 + std::int64_t{again.v2.HSize()});
    EXPECT_TRUE(sink.messages.empty());
}

// The album artist and the disc number of mutagen's 2.3 and 2.4 tags, changed or cleared by our
// save, read back by mutagen: one frame of each with the new text, or none.
TEST(MutagenNewFields, AlbumArtistAndDiscChangedOrClearedReadBackByMutagen) {
    if (!haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
    if (!haveMutagen()) GTEST_SKIP() << "needs mutagen for /usr/bin/python3 (python3-mutagen)";
    const fs::path encoded = encodedAudio(kPlainCbr);
    ASSERT_FALSE(encoded.empty());
    struct Row {
        const char* name;
        int version;
        std::string albumArtist, disc;
    };
    const Row rows[] = {
        {"2.3, both changed", 3, "Сборник", "2/2"},
        {"2.4, both changed", 4, "Various Artists", "2"},
        {"2.3, both cleared", 3, "", ""},
        {"2.4, disc cleared", 4, "Кино", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        RecordingSink sink;
        const fs::path song = dir / "song.mp3";
        fs::copy_file(encoded, song);
        ASSERT_TRUE(mutagenWrite(song, mutagenRecipe(r.version)));
        const json before = mutagenView(song)["id3v2"]["frames"];
        const ProgramRead read = readAsProgram(song);
        EXPECT_EQ(read.v2.tAlbumArtist(), "Кино");
        EXPECT_EQ(read.v2.tDisc(), "1/2");
        TagValues values = valuesOf(read.v2);
        values.albumArtist = r.albumArtist;
        values.disc = r.disc;
        ASSERT_TRUE(saveAsProgram(values, v1ValuesOf(read.v1)));

        const json after = mutagenView(song)["id3v2"];
        EXPECT_EQ(after["version"], json::array({2, 3, 0}));
        const json& frames = after["frames"];
        for (const auto& [id, text] :
             {std::pair{"TPE2", r.albumArtist}, std::pair{"TPOS", r.disc}}) {
            SCOPED_TRACE(id);
            if (text.empty()) {
                EXPECT_FALSE(frames.contains(id));
            } else {
                ASSERT_TRUE(frames.contains(id));
                EXPECT_EQ(frames[id]["text"], json::array({text}));
            }
        }
        // Everything else as it was: the other frames mutagen knows by the same keys.
        for (const auto& [key, frame] : before.items()) {
            if (key != "TPE2" && key != "TPOS" && key != "TDRC") {
                EXPECT_TRUE(frames.contains(key)) << key;
            }
        }
        const ProgramRead again = readAsProgram(song);
        EXPECT_EQ(again.v2.tAlbumArtist(), r.albumArtist);
        EXPECT_EQ(again.v2.tDisc(), r.disc);
        EXPECT_TRUE(sink.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, MutagenTags,
    ::testing::Values(MutagenCase{"V23Utf16", 3, "", false, false},
                      MutagenCase{"V24Utf8", 4, "", false, false},
                      MutagenCase{"V23Unsynchronised", 3, "--unsync", true, false},
                      MutagenCase{"V24UnsynchronisedFrames", 4, "--unsync", true, false},
                      MutagenCase{"V24UnsynchronisedByTagFlag", 4, "--unsync-tag-flag", true,
                                  false},
                      MutagenCase{"V23ExtendedHeader", 3, "--extended", false, true},
                      MutagenCase{"V24ExtendedHeader", 4, "--extended", false, true},
                      MutagenCase{"V23ExtendedHeaderUnsynchronised", 3, "--unsync --extended", true,
                                  true, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tsm::test::peers
