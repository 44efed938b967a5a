// The commands of tunesmith-cli run in process on files built in temporary folders.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "CliFixtures.h"
#include "Json.h"
#include "Sha256.h"
#include "base/TempFolder.h"
#include "metadata/PeerSupport.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/NotMpegFiles.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

using Flat = std::map<std::string, std::string>;

// Drives the command line through runCli, which hands back the exit status and both output
// streams, and judges a command by what it leaves on disk. A typical test builds an MP3 file in
// the fixture's temporary folder, runs tag on it, and reads it back with infoOf as a flat map of
// keys to JSON values. Many also list the folder, to show that no helper file stays behind.
// SHA-256 and the JSON strings, on which those values rest, are checked first on their own.
TEST(CliSha256, KnownVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the block, a second one follows.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters because the last input is a million bytes long.
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(cli::sha256Hex(asBytes(c.input)), c.digest);
    }
}

TEST(CliJson, StringsAreEscapedAndValidUtf8) {
    const struct {
        // A view with a length, because one row contains a NUL: its six characters include the \0
        // at the end, which a C string would lose.
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {std::string_view("\n\t\x01\x1f\x7f\0", 6),
         "\"\\u000a\\u0009\\u0001\\u001f\\u007f\\u0000\""},
        {"\xC2\x98", "\"\\u0098\""},  // C1 control, as Windows-1251 byte 98 decodes
        {"Ёж €", "\"Ёж €\""},
        {"a\xFF"
         "b\xC3",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        EXPECT_EQ(cli::jsonString(c.text), c.json);
    }
}

// The environment's language variables, cleared for the test and restored afterwards.
class LanguageEnvironment {
public:
    LanguageEnvironment() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // Copied before the variable is cleared, since getenv's pointer may not survive the
            // change. An empty optional records "not set", which differs from set to an empty
            // string.
            m_saved.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
            tsm::test::setEnv(name, nullptr);
        }
    }
    ~LanguageEnvironment() {
        // m_saved[i] belongs to kNames[i]: the constructor filled it in that order.
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i])
                tsm::test::setEnv(kNames[i], m_saved[i]->c_str());
            else
                tsm::test::setEnv(kNames[i], nullptr);
        }
    }
    void set(const char* name, const char* value) {
        // Null leaves the variable as it is, which after the constructor means unset. It does not
        // clear a value set earlier through this object.
        if (value) tsm::test::setEnv(name, value);
    }

    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::optional<std::string>> m_saved;
};

// Gives each test an empty folder and an environment without language variables, so that the
// messages do not depend on the machine it runs on.
class CliCommandTest : public ::testing::Test {
protected:
    // Writes song.mp3 anew on each call. Loops rely on this to start every round from the same
    // file, whatever the last command did to it.
    std::filesystem::path rich() {
        const auto path = m_dir / "song.mp3";
        writeFile(path, richFile());
        return path;
    }
    std::filesystem::path file(const std::string& name, const Bytes& bytes) {
        const auto path = m_dir / name;
        writeFile(path, bytes);
        return path;
    }

    // Declared before the folder, so the variables are cleared first and restored last.
    LanguageEnvironment m_language;
    TempDir m_dir;
};

TEST_F(CliCommandTest, InfoShowsEveryValueOfBothTags) {
    const Flat info = infoOf(rich());
    const std::string size = std::to_string(richTagSize());
    // The maps are compared whole, so a missing key and an unexpected one both fail. Nested keys
    // are joined with dots, a list's entries are numbered, and an empty list stays "[]". Genres
    // count from 1, with 0 for none: Rock, number 17 in the ID3v1 list, shows as 18. The audio
    // starts after the tag's 10-byte header and its size, hence 10 + richTagSize().
    const Flat expected = {
        {"path", quoted((m_dir / "song.mp3").string())},
        {"id3v1.present", "true"},
        {"id3v1.title", quoted("Песня")},
        {"id3v1.artist", quoted("Artist")},
        {"id3v1.album", quoted("Album")},
        {"id3v1.year", quoted("1999")},
        {"id3v1.comment", quoted("Comment")},
        {"id3v1.track", quoted("7")},
        {"id3v1.genre", "18"},
        {"id3v1.genre_name", quoted("Rock")},
        {"id3v2.present", "true"},
        {"id3v2.version", "3"},
        {"id3v2.size", size},
        {"id3v2.title", quoted("Песня о ветре")},
        {"id3v2.artist", quoted("Группа")},
        {"id3v2.album", quoted("Album")},
        {"id3v2.year", quoted("2001")},
        {"id3v2.track", quoted("3/12")},
        {"id3v2.genre", "18"},
        {"id3v2.genre_user", quoted("Live")},
        {"id3v2.comment", quoted("Nice")},
        {"id3v2.composer", quoted("Composer")},
        {"id3v2.original", quoted("Original")},
        {"id3v2.copyright", quoted("(c) Someone")},
        {"id3v2.encoded", quoted("Encoder")},
        {"id3v2.album_artist", quoted("Сборник")},
        {"id3v2.disc", quoted("1/2")},
        {"id3v2.url", quoted("http://example.org/")},
        {"id3v2.lyrics", quoted("Строка 1\nСтрока 2")},
        // Windows-1251 bytes under encoding byte 0, which other programs read as Latin-1.
        {"id3v2.misread.0", quoted("artist")},
        {"id3v2.repaired", "[]"},
        {"id3v2.picture.mime", quoted("image/png")},
        {"id3v2.picture.type", "3"},
        {"id3v2.picture.description", quoted("cover")},
        {"id3v2.picture.bytes", std::to_string(pngPicture().size())},
        {"id3v2.picture.sha256", quoted(cli::sha256Hex(pngPicture()))},
        {"mpeg.found", "true"},
        {"mpeg.location", std::to_string(10 + richTagSize())},
        {"mpeg.version", quoted("MPEG Version 1")},
        {"mpeg.layer", quoted("Layer III")},
        {"mpeg.mode", quoted("Stereo")},
        {"mpeg.bitrate", "128"},
        {"mpeg.frequency", "44100"},
        {"mpeg.duration", "0"},
        {"mpeg.vbr", "false"},
        {"mpeg.crc", "false"},
        {"mpeg.copyright", "false"},
        {"mpeg.original", "false"},
    };
    EXPECT_EQ(info, expected);
}

TEST_F(CliCommandTest, InfoOfAFileWithNothingIsTheWholeEmptyObject) {
    // Zero bytes hold neither a tag nor a frame header, so each section shows its empty form.
    const auto path = file("empty.mp3", Bytes(1000, 0));
    const CliRun run = runCli({"info", "--json", path.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Compared as text, which also fixes the order of the keys, the indentation and the final
    // newline. The MPEG values beside "found": false are what a frame header of zero bits stands
    // for: version bits 00 are MPEG 2.5, layer bits 00 are reserved, and a protection bit of 0
    // means that a CRC is present.
    EXPECT_EQ(run.out, R"({
  "path": )" + quoted(path.string()) +
                           R"(,
  "id3v1": {
    "present": false,
    "title": "",
    "artist": "",
    "album": "",
    "year": "",
    "comment": "",
    "track": "",
    "genre": 0,
    "genre_name": ""
  },
  "id3v2": {
    "present": false,
    "version": 0,
    "size": 0,
    "title": "",
    "artist": "",
    "album": "",
    "year": "",
    "track": "",
    "genre": 0,
    "genre_user": "",
    "comment": "",
    "composer": "",
    "original": "",
    "copyright": "",
    "encoded": "",
    "album_artist": "",
    "disc": "",
    "url": "",
    "lyrics": "",
    "repaired": [],
    "misread": [],
    "picture": null
  },
  "mpeg": {
    "found": false,
    "location": -1,
    "version": "MPEG Version 2.5",
    "layer": "Reserved",
    "mode": "Stereo",
    "bitrate": 0,
    "frequency": 11025,
    "duration": 0,
    "vbr": false,
    "crc": true,
    "copyright": false,
    "original": false
  }
}
)");
}

TEST_F(CliCommandTest, InfoOfSeveralFilesIsAnArrayWithoutTheUnreadableOnes) {
    const auto good = rich();
    const auto empty = file("empty.mp3", Bytes(200, 0));
    // A byte that is not UTF-8 and quotes in the name: both have to be made fit for JSON.
    const auto weird = file("name\xFF\"quote\".mp3", Bytes(200, 0));
    // Five paths, of which the missing file and the folder cannot be read; three objects remain,
    // in the order given.
    const CliRun run = runCli({"info", "--json", good.string(), (m_dir / "missing.mp3").string(),
                               m_dir.path().string(), empty.string(), weird.string()});
    // One unreadable path is enough for status 1, although the others are still printed.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.mp3"), std::string::npos) << run.err;
    std::string error;
    const auto json = parseJson(run.out, &error);
    // The checks below dereference the parsed value, so a failed parse has to end the test here.
    ASSERT_TRUE(json) << error << "\n" << run.out;
    ASSERT_EQ(json->kind, JsonValue::Kind::Array);
    ASSERT_EQ(json->items.size(), 3u);
    EXPECT_EQ(json->items[0].find("path")->text, good.string());
    EXPECT_EQ(json->items[1].find("path")->text, empty.string());
    // The parser has undone the quotes' escapes, but \xFF stays replaced by U+FFFD: such a path in
    // the JSON no longer names the file on disk.
    EXPECT_EQ(json->items[2].find("path")->text,
              (m_dir / "name\xEF\xBF\xBD\"quote\".mp3").string());
    // The names are kept in the order they were printed, so this checks the order of the sections
    // too.
    for (const JsonValue& item : json->items)
        EXPECT_EQ(item.names, (std::vector<std::string>{"path", "id3v1", "id3v2", "mpeg"}));
}

// Hashing every cover is left to those who ask for it: without --picture-digest the picture's
// digest is null in the JSON, whose keys stay the same, and the text leaves out its line.
TEST_F(CliCommandTest, ThePictureDigestIsGivenOnlyWhenAskedFor) {
    const auto path = rich();
    const std::string digest = cli::sha256Hex(pngPicture());
    // Puts "info" before the options and the path after them. It uses EXPECT because gtest's
    // ASSERT macros return without a value and cannot stand in a function that returns one.
    auto json = [&path](std::vector<std::string> args) {
        args.insert(args.begin(), "info");
        args.push_back(path.string());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto parsed = parseJson(run.out);
        EXPECT_TRUE(parsed) << run.out;
        return parsed ? flattenJson(*parsed) : Flat{};
    };
    const Flat plain = json({"--json"});
    Flat asked = json({"--json", "--picture-digest"});
    EXPECT_EQ(plain.at("id3v2.picture.sha256"), "null");
    EXPECT_EQ(asked.at("id3v2.picture.sha256"), quoted(digest));
    // With the digest set to null by hand the maps must be equal, which shows that the option
    // changes this one value and no key.
    asked["id3v2.picture.sha256"] = "null";
    EXPECT_EQ(plain, asked);

    // The label is padded so that the value starts after 20 characters, like the others in the
    // text form.
    const std::string line = "  Picture SHA-256:  " + digest + "\n";
    EXPECT_EQ(runCli({"info", path.string()}).out.find("SHA-256"), std::string::npos);
    EXPECT_NE(runCli({"info", "--picture-digest", path.string()}).out.find(line),
              std::string::npos);
}

// A file that a save killed half-way left behind is put back before the command reads it, and
// the command says so.
TEST_F(CliCommandTest, AnInterruptedSaveIsPutBackAndReported) {
    for (const char* command : {"info", "tag"}) {
        SCOPED_TRACE(command);
        const auto path = rich();
        // Leaves the file as a killed save would, and returns the bytes that must come back.
        const Bytes before = leaveInterruptedSave(path);
        const CliRun run = std::string(command) == "info"
                               ? runCli({"info", path.string()})
                               : runCli({"tag", "--v2", "title=New", path.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("were restored"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("song.mp3"), std::string::npos) << run.err;
        // Only info leaves the restored bytes as they are; tag goes on to write its new title over
        // them.
        if (std::string(command) == "info") {
            EXPECT_TRUE(bytesEqual(before, readFile(path)));
        }
        // What the interrupted save had left beside the file must be gone as well.
        EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST_F(CliCommandTest, InfoTextAlignsItsValuesAndShowsTheCodePageGiven) {
    // "Café" in ISO-8859-1: read as such by default; as Windows-1251, the é becomes й.
    const auto path = file("latin.mp3", Mp3Builder()
                                            .mpegFrames(MpegSpec{}, 5)
                                            .id3v1(V1{.title = "Caf\xE9", .track = 2, .genre = 8})
                                            .build());
    CliRun run = runCli({"info", path.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n  Title:            Café\n"), std::string::npos) << run.out;
    // The tag's byte is 8, and the genre is shown counted from 1, so Jazz appears as 9.
    EXPECT_NE(run.out.find("\n  Genre:            9 (Jazz)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nID3v2\n  Present:          no\nMPEG\n  Found:            yes\n"),
              std::string::npos)
        << run.out;
    // The same byte E9 is й in Windows-1251, so the title changes with the code page while the
    // file does not.
    run = runCli({"info", "--codepage=windows-1251", path.string()});
    EXPECT_NE(run.out.find("\n  Title:            Cafй\n"), std::string::npos) << run.out;
    for (const char* automatic : {"automatic", "auto"}) {
        run = runCli({"info", "--codepage", automatic, path.string()});
        EXPECT_NE(run.out.find("\n  Title:            Café\n"), std::string::npos) << run.out;
    }
    // Windows-1252 and ISO-8859-1 agree on byte E9, so this gives the same text as the automatic
    // choice.
    run = runCli({"info", "--codepage=windows-1252", path.string()});
    EXPECT_NE(run.out.find("\n  Title:            Café\n"), std::string::npos) << run.out;
}

// One field given, then read back: that field changed and nothing else did.
struct RoundTrip {
    // Becomes part of the gtest test name, so it must be unique and made of letters and digits.
    const char* name;
    // What goes between "tag" and the file's path.
    std::vector<std::string> args;
    // The values as info prints them in JSON, so texts are quoted and numbers are not. Keys left
    // out must keep their old value.
    Flat changes;
};

// gtest finds this by argument-dependent lookup and prints a failing row by its name instead of as
// raw bytes.
void PrintTo(const RoundTrip& row, std::ostream* os) {
    *os << row.name;
}

// CliCommandTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliRoundTripTest : public CliCommandTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTripTest, OnlyTheGivenFieldChanges) {
    const auto path = rich();
    // Starts as the file's state before the command; the row's changes are then laid over it, so
    // anything else that moves shows up as a difference.
    Flat expected = infoOf(path);
    for (const auto& [key, value] : GetParam().changes) {
        // Without this a misspelled key would be added by operator[] and reported only later as a
        // puzzling difference.
        ASSERT_TRUE(expected.count(key)) << key;
        expected[key] = value;
    }
    std::vector<std::string> args = {"tag"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(path.string());
    const CliRun run = runCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    Flat actual = infoOf(path);
    // The new tag has its own size and the audio moves with it; a text set is written in an
    // encoding that every program reads alike.
    for (const char* moves : {"id3v2.size", "mpeg.location"})
        expected.erase(moves), actual.erase(moves);
    // The prefix catches both forms of the list: its own key when it is empty, and the numbered
    // entries when it is not.
    for (Flat* info : {&expected, &actual})
        std::erase_if(*info, [](const auto& kv) { return kv.first.starts_with("id3v2.misread"); });
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
}

// ID3v1 fields have a fixed width, so the album is cut to its 30 bytes, "An album name longer than
// thir", and padding around a text is not kept. Genres are given by name in any letter case or by
// number, where 0 means none and 148 is the last name. In "Several" the genre is Rock, which the
// file already has in both tags, so it is not listed as a change. "--v1=year=2024" covers the form
// with an equals sign, whose value contains a second one.
const RoundTrip kRoundTrips[] = {
    {"V1Title", {"--v1", "title=Новое имя"}, {{"id3v1.title", quoted("Новое имя")}}},
    {"V1Artist", {"--v1", "artist=  Padded  "}, {{"id3v1.artist", quoted("Padded")}}},
    {"V1AlbumIsCut",
     {"--v1", "album=An album name longer than thirty bytes"},
     {{"id3v1.album", quoted("An album name longer than thir")}}},
    {"V1Year", {"--v1=year=2024"}, {{"id3v1.year", quoted("2024")}}},
    {"V1YearCleared", {"--v1", "year="}, {{"id3v1.year", quoted("")}}},
    {"V1Track", {"--v1", "track=12"}, {{"id3v1.track", quoted("12")}}},
    {"V1TrackCleared", {"--v1", "track="}, {{"id3v1.track", quoted("")}}},
    {"V1GenreByName",
     {"--v1", "genre=jAzZ"},
     {{"id3v1.genre", "9"}, {"id3v1.genre_name", quoted("Jazz")}}},
    {"V1GenreNone", {"--v1", "genre=0"}, {{"id3v1.genre", "0"}, {"id3v1.genre_name", quoted("")}}},
    {"V1GenreLast",
     {"--v1", "genre=148"},
     {{"id3v1.genre", "148"}, {"id3v1.genre_name", quoted("Synth Pop")}}},
    {"V1Comment", {"--v1", "comment=Комментарий"}, {{"id3v1.comment", quoted("Комментарий")}}},
    {"V2Title", {"--v2", "title=Заголовок"}, {{"id3v2.title", quoted("Заголовок")}}},
    {"V2TitleCleared", {"--v2", "title="}, {{"id3v2.title", quoted("")}}},
    {"V2Artist", {"--v2", "artist=Ärtist ☃"}, {{"id3v2.artist", quoted("Ärtist ☃")}}},
    {"V2Album", {"--v2", "album=Альбом"}, {{"id3v2.album", quoted("Альбом")}}},
    {"V2Year", {"--v2", "year=1987"}, {{"id3v2.year", quoted("1987")}}},
    {"V2Track", {"--v2", "track=4/10"}, {{"id3v2.track", quoted("4/10")}}},
    {"V2Genre", {"--v2", "genre=Blues"}, {{"id3v2.genre", "1"}}},
    {"V2GenreNone", {"--v2", "genre=0"}, {{"id3v2.genre", "0"}}},
    {"V2GenreUser", {"--v2", "genre-user=Своё"}, {{"id3v2.genre_user", quoted("Своё")}}},
    {"V2Comment", {"--v2", "comment=Новый"}, {{"id3v2.comment", quoted("Новый")}}},
    {"V2Composer", {"--v2", "composer=Чайковский"}, {{"id3v2.composer", quoted("Чайковский")}}},
    {"V2Original", {"--v2", "original=Someone else"}, {{"id3v2.original", quoted("Someone else")}}},
    {"V2Copyright", {"--v2", "copyright=© 2024"}, {{"id3v2.copyright", quoted("© 2024")}}},
    {"V2Encoded", {"--v2", "encoded=lame"}, {{"id3v2.encoded", quoted("lame")}}},
    {"V2Url",
     {"--v2", "url=https://example.com/a"},
     {{"id3v2.url", quoted("https://example.com/a")}}},
    {"V2Lyrics", {"--v2", "lyrics=Раз\nДва\nТри"}, {{"id3v2.lyrics", quoted("Раз\nДва\nТри")}}},
    {"V2AlbumArtist",
     {"--v2", "album-artist=Various Artists"},
     {{"id3v2.album_artist", quoted("Various Artists")}}},
    {"V2Disc", {"--v2", "disc=2/2"}, {{"id3v2.disc", quoted("2/2")}}},
    {"V2DiscCleared", {"--v2", "disc="}, {{"id3v2.disc", quoted("")}}},
    {"Several",
     {"--v1", "title=One", "--v2", "title=Two", "--v1", "genre=Rock", "--v2", "genre=rock"},
     {{"id3v1.title", quoted("One")}, {"id3v2.title", quoted("Two")}}},
    {"NothingGiven", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, CliRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliCommandTest, ATagIsAddedOnlyWhenAFieldOfItIsGiven) {
    // Frames alone, without a tag, so whatever appears later was added by a command.
    const Bytes audio = Mp3Builder().mpegFrames(MpegSpec{}, 10).build();
    const auto path = file("bare.mp3", audio);

    ASSERT_EQ(runCli({"tag", "--v1", "title=Only v1", path.string()}).status, 0);
    Flat info = infoOf(path);
    EXPECT_EQ(info["id3v1.present"], "true");
    EXPECT_EQ(info["id3v1.title"], quoted("Only v1"));
    EXPECT_EQ(info["id3v1.genre"], "0");  // no genre: byte 255, not Blues
    EXPECT_EQ(info["id3v2.present"], "false");
    // An ID3v1 tag is exactly 128 bytes at the end. The size grows by that and nothing more, so no
    // ID3v2 tag was slipped in.
    EXPECT_EQ(readFile(path).size(), audio.size() + 128);

    ASSERT_EQ(runCli({"tag", "--v2", "artist=Only v2", path.string()}).status, 0);
    info = infoOf(path);
    EXPECT_EQ(info["id3v2.present"], "true");
    EXPECT_EQ(info["id3v2.version"], "3");
    EXPECT_EQ(info["id3v2.artist"], quoted("Only v2"));
    // The second command gave no ID3v1 field, so the tag from the first one must survive the
    // rewrite.
    EXPECT_EQ(info["id3v1.title"], quoted("Only v1"));
    EXPECT_EQ(info["mpeg.found"], "true");
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"bare.mp3"});
}

// --fix-encoding writes the text other programs misread anew, as shown; a file with none is
// left as it is, and the end counts files and fields.
TEST_F(CliCommandTest, FixEncodingRewritesWhatOthersMisreadAndCountsIt) {
    // With the automatic code page the reader guesses, and so shows the Cyrillic text that a
    // program going by the encoding byte would not.
    const ScopedTagCodePage automatic(CodePageId::Automatic);
    const Bytes audio = Mp3Builder().mpegFrames(MpegSpec{}, 5).build();
    // Three kinds of text. The title holds Windows-1251 bytes marked as Latin-1. The album is
    // properly marked UTF-16, but its characters are Windows-1251 bytes once read as Latin-1 and
    // stored so. The artist "Café" really is Latin-1 and needs no fix.
    const auto misread = file(
        "misread.mp3", Mp3Builder()
                           .id3v2(3, {frame3("TIT2", text0("\xCD\xEE\xF7\xFC")),  // "Ночь"
                                      frame3("TALB", textUtf16("\xC3\x8F\xC3\xA5\xC3\xB1"
                                                               "\xC3\xAD\xC3\xBF")),  // "Ïåñíÿ"
                                      frame3("TPE1", text0("Caf\xE9"))})
                           .raw(audio)
                           .build());
    const auto fine = file(
        "fine.mp3", Mp3Builder().id3v2(3, {frame3("TIT2", textUtf16("Ночь"))}).raw(audio).build());
    const Bytes fineBefore = readFile(fine);
    Flat before = infoOf(misread);
    // The album is listed as repaired and as misread, because its stored characters are themselves
    // wrong. The title is only misread: its bytes are right, and just their marking is not.
    EXPECT_EQ(before["id3v2.repaired.0"], quoted("album"));
    EXPECT_EQ(before["id3v2.misread.0"], quoted("album"));
    EXPECT_EQ(before["id3v2.misread.1"], quoted("title"));

    const CliRun run = runCli({"tag", "--fix-encoding", misread.string(), fine.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Two files were given but only one needed a change; its title and album count and the artist
    // does not.
    EXPECT_EQ(run.out, "Text encoding fixed: 2 fields in 1 files\n");
    EXPECT_EQ(readFile(fine), fineBefore);
    Flat after = infoOf(misread);
    EXPECT_EQ(after["id3v2.misread"], "[]");
    EXPECT_EQ(after["id3v2.repaired"], "[]");
    for (const char* same : {"id3v2.title", "id3v2.album", "id3v2.artist"})
        EXPECT_EQ(after[same], before[same]) << same;
    // Read as other programs read it, the text is now what was shown.
    {
        // Forcing ISO-8859-1 takes the guess away, so the right texts must now come from what the
        // tag itself says about its encoding.
        const ScopedTagCodePage latin1(CodePageId::Iso8859_1);
        Flat standard = infoOf(misread);
        EXPECT_EQ(standard["id3v2.title"], quoted("Ночь"));
        EXPECT_EQ(standard["id3v2.album"], quoted("Песня"));
        EXPECT_EQ(standard["id3v2.artist"], quoted("Café"));
    }
}

TEST_F(CliCommandTest, EachTagCanBeRemoved) {
    // These must be the same 20 frames that richFile() holds, because the file is compared with
    // them byte for byte below.
    const Bytes audio = Mp3Builder().mpegFrames(MpegSpec{}, 20).build();
    const auto path = rich();
    const Flat before = infoOf(path);

    ASSERT_EQ(runCli({"tag", "--remove-v2", path.string()}).status, 0);
    Flat after = infoOf(path);
    EXPECT_EQ(after["id3v2.present"], "false");
    EXPECT_EQ(after["id3v2.title"], quoted(""));
    // With the ID3v2 tag gone the audio begins at the first byte: no padding is left in front.
    EXPECT_EQ(after["mpeg.location"], "0");
    for (const char* kept : {"id3v1.title", "id3v1.year", "id3v1.track", "id3v1.genre"})
        EXPECT_EQ(after[kept], before.at(kept)) << kept;
    Bytes withV1 = audio;
    // The last 128 bytes of the rich file are its ID3v1 tag. The view points into a temporary,
    // which lives until the end of this statement and so outlasts the append.
    append(withV1, ByteView(richFile()).last(128));
    EXPECT_TRUE(bytesEqual(withV1, readFile(path)));

    ASSERT_EQ(runCli({"tag", "--remove-v1", path.string()}).status, 0);
    after = infoOf(path);
    EXPECT_EQ(after["id3v1.present"], "false");
    EXPECT_EQ(after["id3v2.present"], "false");
    EXPECT_TRUE(bytesEqual(ByteView(readFile(path)).first(audio.size()), audio));
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
}

// The test above removes the ID3v1 tag from a file that has lost its other tag; here the ID3v2 tag
// is still there and must come through.
TEST_F(CliCommandTest, RemovingTheV1TagKeepsTheV2Tag) {
    const auto path = rich();
    const Flat before = infoOf(path);
    ASSERT_EQ(runCli({"tag", "--remove-v1", path.string()}).status, 0);
    const Flat after = infoOf(path);
    EXPECT_EQ(after.at("id3v1.present"), "false");
    for (const char* kept : {"id3v2.title", "id3v2.artist", "id3v2.lyrics", "id3v2.picture.sha256"})
        EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
}

TEST_F(CliCommandTest, PictureIsReplacedAddedAndRemoved) {
    // A subfolder, which listFolder does not report, so the folder checks below still see only the
    // MP3 files.
    std::filesystem::create_directory(m_dir / "pictures");
    const auto jpeg = m_dir / "pictures" / "front.jpg";
    // The leading FF D8 FF is what marks a JPEG; the rest need not be an image, since the bytes
    // are stored and never drawn.
    const Bytes jpegBytes = toBytes("\xFF\xD8\xFF\xE0 not much of a JPEG");
    writeFile(jpeg, jpegBytes);

    const auto path = rich();
    ASSERT_EQ(runCli({"tag", "--picture", jpeg.string(), path.string()}).status, 0);
    Flat info = infoOf(path);
    EXPECT_EQ(info["id3v2.picture.mime"], quoted("image/jpeg"));
    // Type 3 is the front cover in ID3v2. The new picture gets it without being asked.
    EXPECT_EQ(info["id3v2.picture.type"], "3");
    EXPECT_EQ(info["id3v2.picture.bytes"], std::to_string(jpegBytes.size()));
    EXPECT_EQ(info["id3v2.picture.sha256"], quoted(cli::sha256Hex(jpegBytes)));

    ASSERT_EQ(runCli({"tag", "--remove-picture", path.string()}).status, 0);
    info = infoOf(path);
    EXPECT_EQ(info["id3v2.picture"], "null");
    EXPECT_EQ(info["id3v2.title"], quoted("Песня о ветре"));

    // A picture alone adds the ID3v2 tag to a file without one.
    const auto bare = file("bare.mp3", Mp3Builder().mpegFrames(MpegSpec{}, 5).build());
    // The option's other form, with the value after an equals sign.
    ASSERT_EQ(runCli({"tag", "--picture=" + jpeg.string(), bare.string()}).status, 0);
    info = infoOf(bare);
    EXPECT_EQ(info["id3v2.present"], "true");
    EXPECT_EQ(info["id3v2.picture.sha256"], quoted(cli::sha256Hex(jpegBytes)));
    EXPECT_EQ(info["id3v1.present"], "false");
    EXPECT_EQ(listFolder(m_dir.path()), (std::vector<std::string>{"bare.mp3", "song.mp3"}));
}

TEST_F(CliCommandTest, AnUnreadablePictureFailsTheFileAndKeepsTheOldOne) {
    const auto path = rich();
    const Flat before = infoOf(path);
    // The path does not exist. Unlike a picture of the wrong format, which stops the whole
    // command, this fails the file but still lets its title be saved.
    const CliRun run = runCli(
        {"tag", "--picture", (m_dir / "nope.png").string(), "--v2", "title=T", path.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("nope.png"), std::string::npos) << run.err;
    const Flat after = infoOf(path);
    // The old picture may only give way to one that could be read.
    EXPECT_EQ(after.at("id3v2.picture.sha256"), before.at("id3v2.picture.sha256"));
    EXPECT_EQ(after.at("id3v2.title"), quoted("T"));
}

// A picture is taken by its content: JPEG and PNG bytes whatever the file is called, and nothing
// else. A refused one stops the command before any file is touched.
TEST_F(CliCommandTest, OnlyJpegAndPngPicturesAreTaken) {
    const struct {
        // The names disagree with the contents in several rows: a JPEG called .gif is taken, and a
        // GIF called .jpg is refused.
        const char* name;
        Bytes bytes;
        const char* mime;  // nullptr: refused
    } cases[] = {
        {"front.png", pngPicture(), "image/png"},
        {"front.gif", toBytes("\xFF\xD8\xFF\xE1 a JPEG by another name"), "image/jpeg"},
        {"front.jpg", toBytes("GIF89a\x01\0\x01\0\x80\0\0\xFF\xFF\xFF\0\0\0!\xF9\x04"), nullptr},
        {"front.bmp", toBytes("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"), nullptr},
        {"front.webp", toBytes("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0"), nullptr},
        {"notes.jpg", toBytes("not a picture\n"), nullptr},
        {"empty.png", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = file(c.name, c.bytes);
        // Written anew for each picture, so a refusal is judged on a file that no earlier round
        // has changed.
        const auto path = rich();
        const Bytes before = readFile(path);
        const CliRun run =
            runCli({"tag", "--picture", picture.string(), "--v2", "title=T", path.string()});
        if (c.mime) {
            EXPECT_EQ(run.status, 0) << run.err;
            const Flat info = infoOf(path);
            EXPECT_EQ(info.at("id3v2.picture.mime"), quoted(c.mime));
            EXPECT_EQ(info.at("id3v2.picture.sha256"), quoted(cli::sha256Hex(c.bytes)));
        } else {
            EXPECT_EQ(run.status, 1);
            // The whole error output is compared, so nothing else may be printed. An empty file
            // gets its own message, as it has no content to name a format by.
            EXPECT_EQ(run.err, "tunesmith-cli: " + picture.string() +
                                   (c.bytes.empty() ? ": the picture file is empty"
                                                    : ": the picture is neither a JPEG nor a PNG "
                                                      "file") +
                                   "; no file was changed\n");
            // The title=T given along with the picture must not be written either.
            EXPECT_TRUE(bytesEqual(before, readFile(path)));
        }
        // Taken away so that the folder listing shows only what the command itself left.
        std::filesystem::remove(picture);
        EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

// Only MPEG audio is tagged: a file in which no frame header is found after its ID3v2 tag is
// refused and left as it was, whatever its name; the files after it are still saved.
TEST_F(CliCommandTest, FilesWithoutMpegAudioAreRefusedAndLeftAsTheyWere) {
    const std::vector<NamedBytes> others = filesWithoutMpegAudio();
    // Fields for both tags, so that a file would change if either of them were written.
    std::vector<std::string> args = {"tag", "--v2", "title=New", "--v1", "title=New"};
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < others.size(); ++i) {
        paths.push_back(file("other" + std::to_string(i) + ".mp3", others[i].bytes));
        args.push_back(paths.back().string());
    }
    // Comes last on the command line: if it is saved, the refusals before it did not end the run.
    const auto good = rich();
    args.push_back(good.string());

    const CliRun run = runCli(args);

    EXPECT_EQ(run.status, 1);
    for (std::size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(others[i].name);
        EXPECT_TRUE(bytesEqual(others[i].bytes, readFile(paths[i])));
        EXPECT_NE(run.err.find("Tunesmith: No MPEG audio was found in " + paths[i].string() +
                               ": it is not an MP3 file. No tag was written into it; the file "
                               "was not changed.\n"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(infoOf(good).at("id3v2.title"), quoted("New"));
    // One name for each file made here; a larger number would mean a leftover from a refused save.
    EXPECT_EQ(listFolder(m_dir.path()).size(), others.size() + 1);
}

// lame's files of every kind are tagged, also with other bytes before their audio, and still
// read as the same stream.
TEST_F(CliCommandTest, RealMp3FilesAreTagged) {
    if (!haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
    // A frame header starts with the byte FF, so no header can begin inside a run of 'j'. The
    // search has to get past all 1500 bytes to the audio.
    const Bytes junk = toBytes(std::string(1500, 'j'));
    const Bytes tag = Mp3Builder().id3v2(3, {frame3("TIT2", text0("Old"))}).build();
    const struct {
        const char* name;
        const char* lame;
        // Zero or more bytes, possibly a whole ID3v2 tag, put in front of the encoded audio.
        Bytes before;  // what comes before lame's file
        const char* version;
        const char* mode;
        bool vbr;
    } cases[] = {
        {"CBR", peers::kPlainCbr, {}, "MPEG Version 1", "Joint Stereo", false},
        {"VBR", "-V 2 -m j --resample 44.1", {}, "MPEG Version 1", "Joint Stereo", true},
        {"MPEG-2", "-b 64 -m j --resample 22.05", {}, "MPEG Version 2", "Joint Stereo", false},
        {"mono", "-b 96 -m m --resample 44.1", {}, "MPEG Version 1", "Single Channel", false},
        {"junk before the audio", peers::kPlainCbr, junk, "MPEG Version 1", "Joint Stereo", false},
        {"a tag and junk before the audio", peers::kPlainCbr, concat({tag, junk}), "MPEG Version 1",
         "Joint Stereo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is overwritten for each case, so no tag is carried over from the last one.
        const auto path =
            file("song.mp3", concat({c.before, readFile(peers::encodedAudio(c.lame))}));
        const CliRun run = runCli({"tag", "--v2", "title=New", "--v1", "title=New", path.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Flat info = infoOf(path);
        EXPECT_EQ(info.at("id3v2.title"), quoted("New"));
        EXPECT_EQ(info.at("id3v1.title"), quoted("New"));
        // The version, mode and VBR flag are those of the first real frame or its header. They
        // would change if the tag were written over the audio, or if the junk were taken for a
        // frame.
        EXPECT_EQ(info.at("mpeg.found"), "true");
        EXPECT_EQ(info.at("mpeg.version"), quoted(c.version));
        EXPECT_EQ(info.at("mpeg.mode"), quoted(c.mode));
        EXPECT_EQ(info.at("mpeg.vbr"), c.vbr ? "true" : "false");
    }
}

// The old picture goes from the read to the new tag without a picture file: a save that does not
// touch it works even where no picture file can be written.
TEST_F(CliCommandTest, APictureIsKeptWithoutAPictureFile) {
    const auto path = rich();
    const auto before = infoOf(path);
    // The picture files would go to a folder that does not exist.
    setTemporaryFolder(m_dir / "no such folder");
    // Only an ID3v1 field is given, yet the ID3v2 picture and its description have to come through
    // unharmed.
    const CliRun run = runCli({"tag", "--v1", "title=x", path.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto after = infoOf(path);
    EXPECT_EQ(after.at("id3v2.picture.sha256"), before.at("id3v2.picture.sha256"));
    EXPECT_EQ(after.at("id3v2.picture.description"), before.at("id3v2.picture.description"));
    // Removing the picture must work without a temporary folder too.
    EXPECT_EQ(runCli({"tag", "--remove-picture", path.string()}).status, 0);
    EXPECT_EQ(infoOf(path).at("id3v2.picture"), "null");
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
}

// The files saved in place are finished together after the last one; a file that fails then is
// named and fails the run, and the others are saved.
TEST_F(CliCommandTest, AFileThatFailsWhenTheSavesAreFinishedIsNamed) {
    const auto a = file("a.mp3", richFile());
    const auto b = file("b.mp3", richFile());
    // The first save leaves room, so that the second goes in place.
    ASSERT_EQ(runCli({"tag", "--v2", "title=first", a.string(), b.string()}).status, 0);
    // Taken after the first save, because this is the state that a failed second save has to
    // leave.
    const Bytes before = readFile(b);
    // Declared outside the block, so that the result outlives the faulty file system, which must
    // be gone before the files are read back.
    std::optional<CliRun> run;
    {
        tsm::test::FaultyFileSystem faulty;
        // ENOSPC is the error for a full disk, and only b's first write meets it.
        faulty.failFirstWriteTo(b, ENOSPC);
        run = runCli({"tag", "--v2", "title=second", a.string(), b.string()});
        // Without this the test could pass even if the save never wrote to b through the faulty
        // file system.
        EXPECT_TRUE(faulty.fired());
    }
    EXPECT_EQ(run->status, 1);
    EXPECT_NE(run->err.find("b.mp3: saving failed"), std::string::npos) << run->err;
    // a was given before b and is saved, although the run as a whole ends with status 1.
    EXPECT_EQ(infoOf(a).at("id3v2.title"), quoted("second"));
    // b must be back to its earlier bytes, not merely hold a readable tag.
    EXPECT_TRUE(bytesEqual(before, readFile(b)));
    EXPECT_EQ(listFolder(m_dir.path()), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

// The picture handed back keeps its description.
TEST_F(CliCommandTest, PictureDescriptionSurvivesASaveThatDoesNotTouchIt) {
    const auto path = rich();
    // The command names no ID3v2 field, so the description can only come from the tag that was
    // read.
    ASSERT_EQ(runCli({"tag", "--v1", "title=x", path.string()}).status, 0);
    EXPECT_EQ(infoOf(path).at("id3v2.picture.description"), quoted("cover"));
}

TEST_F(CliCommandTest, RejectedV1ValuesShowTheMessageAndFailTheFile) {
    const struct {
        const char* given;
        const char* message;
        const char* key;
        // A refused year leaves the old 1999 in place, while a refused track number, out of 0 to
        // 255 on either side, leaves the field empty.
        const char* stored;
    } cases[] = {
        {"year=19x9", "В поле ' Год ' используйте только цифры !", "id3v1.year", "1999"},
        {"track=300", "В поле ' № трека ' используйте число 0-255", "id3v1.track", ""},
        {"track=-1", "В поле ' № трека ' используйте число 0-255", "id3v1.track", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto path = rich();
        // A good field beside the bad one: the file is reported and the status is 1, but the title
        // is still saved.
        const CliRun run =
            runCli({"tag", "--v1", c.given, "--v1", "title=Still saved", path.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("Tunesmith:ID3v1: ") + c.message), std::string::npos)
            << run.err;
        // The message itself names only the field, so the path has to be printed as well to tell
        // which file it was.
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        const Flat info = infoOf(path);
        EXPECT_EQ(info.at(c.key), quoted(c.stored));
        EXPECT_EQ(info.at("id3v1.title"), quoted("Still saved"));
    }
}

TEST_F(CliCommandTest, UsageErrorsTouchNothing) {
    const auto path = rich();
    const Bytes original = readFile(path);
    const std::string f = path.string();
    // Covers a missing or unknown command, missing files, unknown options and code pages, fields
    // that ID3v1 does not have, a field without "=", genres that are unknown or out of range, a
    // field set in a tag that is to be removed, and options with a value missing or one too many.
    // Where a row names the file it is a real one, so a command line wrongly accepted could change
    // it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", f},
        {"info"},
        {"info", "--xml", f},
        {"info", "--codepage", "koi8-r", f},
        {"tag"},
        {"tag", "--v2", "title=x"},
        {"tag", "--bogus", f},
        {"tag", "--v1", "lyrics=v2 only", f},
        {"tag", "--v1", "disc=1", f},
        {"tag", "--v1", "album-artist=v2 only", f},
        {"tag", "--v2", "mood=calm", f},
        {"tag", "--v1", "title", f},
        {"tag", "--v1", "genre=Nope", f},
        {"tag", "--v1", "genre=257", f},
        {"tag", "--v2", "genre=-1", f},
        {"tag", "--codepage", "utf-7", f},
        {"tag", "--picture", f, "--remove-picture", f},
        {"tag", "--v1", "title=x", "--remove-v1", f},
        {"tag", "--remove-v2", "--v2", "album=x", f},
        {"tag", "--remove-v2", "--picture", f, f},
        {"tag", f, "--v1"},
        {"tag", "--remove-v1=yes", f},
        {"help", "nothing"},
    };
    expectUsageErrors(cases);
    // One comparison after all the rows is enough, as a change made by any of them would still be
    // there.
    EXPECT_TRUE(bytesEqual(original, readFile(path)));
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(CliCommandTest, HelpIsShownForEveryFormOfAsking) {
    const std::string main = runCli({"--help"}).out;
    // Checked by its first words before it serves as the yardstick for the other two forms.
    EXPECT_TRUE(main.starts_with("Usage: tunesmith-cli COMMAND")) << main;
    EXPECT_EQ(runCli({"help"}).out, main);
    EXPECT_EQ(runCli({"-h"}).out, main);
    for (const char* command : {"info", "tag"}) {
        SCOPED_TRACE(command);
        const CliRun run = runCli({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with(std::string("Usage: tunesmith-cli ") + command));
        // Both ways of asking about a command must print exactly the same text.
        EXPECT_EQ(runCli({"help", command}).out, run.out);
        // Help wins over everything else on the line, even a mistake.
        EXPECT_EQ(runCli({command, "--no-such", "-h"}).status, 0);
    }
}

// SIGTERM while the third file is saved is taken as Cancel: that file is finished, the saves held
// are committed, the rest are left as they were, nothing stays beside them, and the command
// says so and fails.
TEST_F(CliCommandTest, SigtermStopsTheSavesAfterTheFileAtHand) {
    std::vector<std::string> args = {"tag", "--v2", "title=New"};
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(file("song" + std::to_string(i) + ".mp3", richFile()));
        args.push_back(files.back().string());
    }
    // The first files' saves leave room, so that the ones that follow go in place and are held.
    ASSERT_EQ(runCli(args).status, 0);
    // Index 2 is the title's argument, after "tag" and "--v2"; the list has to keep that order.
    args[2] = "title=Newer";
    // Passes everything on to the real file system and only counts the opens for writing, which
    // gives the signal a fixed moment instead of a timed one.
    class Terminating final : public ForwardingFileSystem {
    public:
        Result<Handle> openReadWrite(const Path& p) override {
            // The third such open belongs to song2.mp3, as each save in place opens its file once.
            // raise() returns only after the handler has run, so the request to stop is already
            // known while this file is still being saved.
            if (++m_opens == 3) ::raise(SIGTERM);
            return ForwardingFileSystem::openReadWrite(p);
        }

    private:
        int m_opens = 0;
    };
    // Run in a child process: if the command did not catch SIGTERM, only the child would die, and
    // the line below would name the signal.
    const ChildResult child = runChild([&](const Report& report) {
        Terminating fs;
        const CliRun run = runCli(args);
        // The child's results have to be sent back, since its memory is not shared with the test.
        report.send(std::to_string(run.status));
        report.send(run.err);
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    ASSERT_EQ(child.values.size(), 2u);
    EXPECT_EQ(child.values[0], "1");
    EXPECT_NE(child.values[1].find("interrupted: 3 of 6 files"), std::string::npos)
        << child.values[1];
    // Indexes 0, 1 and 2 carry the new title, the file at hand included; 3, 4 and 5 keep the one
    // from the first run.
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(infoOf(files[i]).at("id3v2.title"), quoted(i < 3 ? "Newer" : "New")) << i;
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.filename().string());
    EXPECT_EQ(listFolder(m_dir.path()), names);
    // Looks at the test's own process, where the first tag command ran: its handler for SIGTERM
    // must have been taken down again.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(CliCommandTest, AFailingFileAmongGoodOnesFailsAloneAndLeavesNothingBehind) {
    const auto first = rich();
    const auto folder = m_dir / "folder.mp3";
    std::filesystem::create_directory(folder);
    const auto fifo = m_dir / "fifo.mp3";
    // Opening a FIFO to read normally waits for a writer, so a command that tried it would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto damaged = file("damaged.mp3", damagedFile());
    const auto last = file("last.mp3", Mp3Builder().mpegFrames(MpegSpec{}, 5).build());

    // Good files stand first and last, with a folder, a FIFO, a damaged tag and a missing path
    // between them, so going on after a failure is tested as well.
    const CliRun run =
        runCli({"tag", "--v2", "title=New", first.string(), folder.string(), fifo.string(),
                damaged.string(), (m_dir / "gone.mp3").string(), last.string()});
    EXPECT_EQ(run.status, 1);
    for (const char* name : {"folder.mp3", "fifo.mp3", "damaged.mp3", "gone.mp3"})
        EXPECT_NE(run.err.find(name), std::string::npos) << name << "\n" << run.err;
    // The errors name only what failed; the two good files must not be mentioned.
    EXPECT_EQ(run.err.find("song.mp3"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("last.mp3"), std::string::npos) << run.err;

    EXPECT_EQ(infoOf(first).at("id3v2.title"), quoted("New"));
    EXPECT_EQ(infoOf(last).at("id3v2.title"), quoted("New"));
    EXPECT_TRUE(bytesEqual(damagedFile(), readFile(damaged)));
    // listFolder leaves out folder.mp3 because it is a folder, and gone.mp3 was never made. Any
    // other name would be a leftover.
    EXPECT_EQ(listFolder(m_dir.path()),
              (std::vector<std::string>{"damaged.mp3", "fifo.mp3", "last.mp3", "song.mp3"}));
}

TEST_F(CliCommandTest, CodePageGivenIsUsedForReadingAndWriting) {
    const auto path = rich();
    ASSERT_EQ(
        runCli({"tag", "--codepage", "windows-1252", "--v1", "artist=Café", path.string()}).status,
        0);
    const Bytes bytes = readFile(path);
    // In the 128-byte tag the artist follows "TAG" and the 30-byte title, so it starts at 33. Five
    // bytes reach to 38: "Café" with é as the single byte E9, and the first space of the padding.
    const std::string artist(bytes.end() - 128 + 33, bytes.end() - 128 + 38);
    EXPECT_EQ(artist, "Caf\xE9 ");
    // The Windows-1251 title survived the save through Windows-1252 byte for byte.
    EXPECT_EQ(std::string(bytes.end() - 128 + 3, bytes.end() - 128 + 8), "\xCF\xE5\xF1\xED\xFF");
    // And the process-wide code page is back to the automatic one, which reads both.
    EXPECT_EQ(infoOf(path).at("id3v1.title"), quoted("Песня"));
    // Byte E9 would be й in Windows-1251, so the automatic choice has to tell this field from the
    // Cyrillic title in the same tag.
    EXPECT_EQ(infoOf(path).at("id3v1.artist"), quoted("Café"));
}

TEST_F(CliCommandTest, MessagesFollowTheLanguageOfTheEnvironment) {
    // LC_ALL goes before LC_MESSAGES and that before LANG, and the first one that is not empty
    // decides: LC_ALL=C gives English even with two Russian values behind it. Only the language
    // counts, neither the country nor the character set.
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool russian;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", true},
        {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", false},
        {"", "", "ru_UA.UTF-8", true},  // empty counts as unset
        {"ru_RU.KOI8-R", nullptr, "C", true},
    };
    // A damaged tag yields a message in every round and leaves the file as it was, so one file
    // serves all the rows.
    const auto path = file("damaged.mp3", damagedFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        // A second one inside the fixture's own: it is destroyed at the end of each round, so no
        // row inherits a variable from the row before.
        LanguageEnvironment scope;
        scope.set("LC_ALL", c.lcAll);
        scope.set("LC_MESSAGES", c.lcMessages);
        scope.set("LANG", c.lang);
        const CliRun run = runCli({"tag", "--v2", "title=x", path.string()});
        EXPECT_EQ(run.status, 1);
        const std::string russian = "Tunesmith: Тег ID3v2 файла " + path.string() + " повреждён";
        const std::string english = "Tunesmith: The ID3v2 tag of " + path.string() + " is damaged";
        // Position 0, so the message must be the first thing printed and not merely occur
        // somewhere.
        EXPECT_EQ(run.err.find(c.russian ? russian : english), 0u) << run.err;
    }
    EXPECT_TRUE(bytesEqual(damagedFile(), readFile(path)));
}

}  // namespace
}  // namespace tsm::test
