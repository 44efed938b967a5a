// The tag editor's load, copy buttons and save on real files in temporary folders: what the
// controls get from a file and never do to it, which boxes the copy buttons touch, and what a
// save writes as mutagen reads it: both tags from the boxes, a cleared tag box, the lyrics, the
// picture file, a picture that cannot be read, and a second save without a load.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "EditorTestSupport.h"
#include "base/CodePage.h"
#include "base/TempFolder.h"
#include "editor/EditorFields.h"
#include "metadata/GenreList.h"
#include "metadata/TagFile.h"
#include "support/Mp3Builder.h"
#include "support/NotMpegFiles.h"
#include "support/Unprivileged.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using namespace tsm::editor::test;
using tsm::test::RecordingSink;
using tsm::test::TempDir;

// The files or saves without one of the tags, or without both.
struct TagsKept {
    // Shown in the failure trace, and also used as the name of the test's MP3 file.
    const char* name;
    bool id3v2, id3v1;
};
constexpr TagsKept kWithoutATag[] = {{"without ID3v2", false, true},
                                     {"without ID3v1", true, false},
                                     {"without either", false, false}};

// The file that a save writes to is not passed to saveFile(): loadFile() records it as the current
// tag file, which is state shared by the whole program. Clearing it before and after each test
// keeps a file loaded by one test from being the target of a save in the next.
class EditorFiles : public ::testing::Test {
protected:
    void SetUp() override { setCurrentTagFile({}); }
    void TearDown() override { setCurrentTagFile({}); }

    // Loads the file, failing the test when it cannot.
    LoadedFile load(const fs::path& file) {
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The failure is therefore only recorded, and an empty LoadedFile lets the test go on
        // without reading a result that is not there.
        Result<LoadedFile> loaded = loadFile(file);
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().description);
        return loaded.ok() ? *loaded : LoadedFile{};
    }

    TempDir dir;
    // Records the messages raised during a test, so that a test can require silence or check the
    // exact wording.
    RecordingSink sink;
};

// ---- Loading

TEST_F(EditorFiles, LoadShowsBothTagsThePictureAndTheStreamFactsAndLeavesTheFileAsItWas) {
    Song song{everyField("Кино")};
    song.picture = pictureBytes(false, 3000);
    // A frame beyond those made from song.values. The expected boxes come from song.values alone,
    // so this frame must not show up in any of them.
    song.extraFrames = {tsm::test::frame3("TXXX", userTextPayload("CATALOG", "MEL-1"))};
    const fs::path file = dir / "Кино - Звезда.mp3";
    writeSong(file, song, silentAudio());
    // Taken before the load and compared at the end, which proves that loading does not write to
    // the file.
    const Bytes before = readFile(file);

    const LoadedFile loaded = load(file);

    expectSameFields(fieldsOf(song.values), fieldsOf(loaded.controls));
    // The load copies the picture out of the tag into a file of its own in the test's private
    // folder. That path is what the picture box holds and what a later save is given.
    EXPECT_EQ(loaded.pictureFile.parent_path(), dir.privateFolder());
    EXPECT_TRUE(bytesEqual(song.picture, readFile(loaded.pictureFile)));
    // An ID3v2 header keeps the tag's size in bytes 6 to 9 with seven bits in each, so the bytes
    // 0, 0, 23, 118 mean 23 * 128 + 118 = 3062. The size leaves out the ten bytes of the header
    // itself, which is why the first MPEG frame is expected at 10 + tagSize.
    const std::uint32_t tagSize = (std::uint32_t{before[6]} << 21) |
                                  (std::uint32_t{before[7]} << 14) |
                                  (std::uint32_t{before[8]} << 7) | before[9];
    EXPECT_EQ(loaded.stream.tagSize, tagSize);
    EXPECT_EQ(loaded.stream.fileSize, before.size());
    ASSERT_TRUE(loaded.stream.found);
    EXPECT_EQ(loaded.stream.header.HeaderLocation(), 10 + std::int64_t{tagSize});
    EXPECT_EQ(loaded.stream.header.Frequency(), 44100);
    EXPECT_EQ(currentTagFile(), file);
    EXPECT_TRUE(bytesEqual(before, readFile(file)));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EditorFiles, LoadOfAFileWithoutATagLeavesThatPageEmpty) {
    const EditorControls full = everyField("Own");
    for (const TagsKept& row : kWithoutATag) {
        SCOPED_TRACE(row.name);
        Song song{full};
        // writeSong() leaves out a tag whose flag is false, while the values for its boxes stay in
        // song.values. If the load took anything from the wrong tag, it would show up as a filled
        // box.
        song.values.chkid2 = row.id3v2;
        song.values.chkid1 = row.id3v1;
        song.picture = pictureBytes(true, 500);
        const fs::path file = dir / (std::string(row.name) + ".mp3");
        writeSong(file, song, silentAudio());
        const Bytes before = readFile(file);

        const LoadedFile loaded = load(file);

        // Starts from empty controls and takes over only the boxes listed in kept. A box missing
        // from the list is thereby required to be empty, not merely left unchecked.
        EditorControls expected;
        expected.chkid2 = row.id3v2;
        expected.chkid1 = row.id3v1;
        std::vector<std::string> kept;
        if (row.id3v2)
            kept = {"txtArtist[0]", "txtAlbum[0]",   "txtTitle[0]",    "txtYear[0]",
                    "txtTrack[0]",  "txtComment[0]", "cboGenre[0]",    "txtGenre",
                    "txtComposer",  "txtOriginal",   "txtCopyright",   "txtUrl",
                    "txtEncoded",   "txtText",       "txtAlbumArtist", "txtDisc"};
        if (row.id3v1)
            kept.insert(kept.end(), {"txtArtist[1]", "txtAlbum[1]", "txtTitle[1]", "txtYear[1]",
                                     "txtTrack[1]", "txtComment[1]", "cboGenre[1]"});
        expectSameFields(withFieldsFrom(expected, full, kept), fieldsOf(loaded.controls));
        // The picture belongs to the ID3v2 tag, so without that tag there is no picture file
        // either, even though song.picture was set.
        EXPECT_EQ(loaded.pictureFile.empty(), !row.id3v2);
        EXPECT_EQ(loaded.stream.tagSize == 0, !row.id3v2);
        ASSERT_TRUE(loaded.stream.found);
        // With no ID3v2 tag in front, the audio begins at the first byte. An ID3v1 record sits at
        // the end and moves nothing.
        if (!row.id3v2) {
            EXPECT_EQ(loaded.stream.header.HeaderLocation(), 0);
        }
        EXPECT_TRUE(bytesEqual(before, readFile(file)));
    }
}

TEST_F(EditorFiles, TheId3v1BoxesGetTheRecordsFieldsWithoutTheBlanksThatPadThem) {
    tsm::test::V1 record;
    record.title = "Two  blanks inside";
    record.artist = "\xCA\xE8\xED\xEE";  // "Кино" in Windows-1251
    // Thirty characters fill the album field completely, leaving no padding to mark its end. The
    // reader has to stop at the field's width and not run on into the year.
    record.album = std::string(30, 'A');
    record.year = "88";
    record.comment = "Comment";
    record.track = 7;
    record.genre = 17;
    const fs::path file = dir / "song.mp3";
    tsm::test::Mp3Builder().mpegFrames(tsm::test::MpegSpec{}, 5).id3v1(record).writeTo(file);

    const EditorControls c = load(file).controls;

    EXPECT_TRUE(c.chkid1);
    EXPECT_EQ(c.txtTitle[1], "Two  blanks inside");
    EXPECT_EQ(c.txtArtist[1], "Кино");
    EXPECT_EQ(c.txtAlbum[1], std::string(30, 'A'));
    EXPECT_EQ(c.txtYear[1], "88");
    EXPECT_EQ(c.txtComment[1], "Comment");
    EXPECT_EQ(c.txtTrack[1], "7");
    // The genre box is one ahead of the genre byte, because its entry 0 means no genre: byte 17
    // selects entry 18.
    EXPECT_EQ(c.cboGenre[1], 18);
}

// A file that cannot be read is an error, and leaves nothing to save: the Save button must not
// write the boxes (still holding the previous file's values) into it, even once it can be read.
TEST_F(EditorFiles, AFileThatCannotBeReadGivesAnErrorAndNothingToSave) {
    const Bytes song = songBytes(Song{everyField("Own")}, silentAudio());
    const EditorControls boxes = everyField("Previous");
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one
        // receives the folder, prepares what the row needs and returns the path to load.
        fs::path (*make)(const TempDir&);
    };
    const Row rows[] = {
        {"missing", [](const TempDir& d) { return d / "gone.mp3"; }},
        {"folder",
         [](const TempDir& d) {
             fs::create_directory(d / "Album.mp3");
             return d / "Album.mp3";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row without a current file, so a save that finds one can only have got it
        // from the load of this row.
        setCurrentTagFile({});
        const fs::path path = row.make(dir);

        const Result<LoadedFile> loaded = loadFile(path);

        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().code, 0);
        EXPECT_FALSE(loaded.error().description.empty());
        const bool isFolder = fs::is_directory(path);
        if (!isFolder) writeFile(path, song);  // the file comes back
        // No path is passed here, so the outcome depends on what the failed load left behind. An
        // empty file and two absent results mean that neither tag was attempted.
        const SaveOutcome saved = saveFile(boxes, {});
        EXPECT_TRUE(saved.file.empty());
        EXPECT_FALSE(saved.id3v2);
        EXPECT_FALSE(saved.id3v1);
        if (!isFolder) {
            EXPECT_TRUE(bytesEqual(song, readFile(path)));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// A picture that cannot be written to its picture file would be lost at the next save.
TEST_F(EditorFiles, APictureThatCannotBeWrittenToItsPictureFileGivesNothingToSave) {
    Song song{everyField("Own")};
    song.picture = pictureBytes(false, 3000);
    const fs::path path = dir / "song.mp3";
    writeSong(path, song, silentAudio());
    const Bytes before = readFile(path);
    // The temporary folder is a file here, so nothing can be written into it.
    writeFile(dir / "not-a-folder", std::string("x"));
    setTemporaryFolder(dir / "not-a-folder");
    const Result<LoadedFile> loaded = loadFile(path);
    // Restored before the first assertion. A failing ASSERT returns at once and would leave the
    // redirected folder in force for the tests that follow.
    setTemporaryFolder(dir.privateFolder());
    ASSERT_FALSE(loaded.ok());
    // The song itself can be read, so the error has to name the picture as the part that failed.
    EXPECT_NE(loaded.error().description.find("picture"), std::string::npos);
    EXPECT_TRUE(saveFile(everyField("Previous"), {}).file.empty());
    EXPECT_TRUE(bytesEqual(before, readFile(path)));
}

TEST_F(EditorFiles, AFileTheUserMayNotReadGivesAnErrorAndNothingToSave) {
    // Permission bits do not stop root, so the load has to run as an ordinary user. That user must
    // also be able to pass through the test folder to reach the file, which is what this call and
    // the change of owner below prepare.
    tsm::test::openToOthers(dir.path());
    const fs::path folder = dir / "mine";
    fs::create_directory(folder);
    ASSERT_TRUE(tsm::test::giveToNobody(folder));
    const fs::path file = folder / "locked.mp3";
    const Bytes song = songBytes(Song{everyField("Own")}, silentAudio());
    writeFile(file, song);
    ASSERT_TRUE(tsm::test::giveToNobody(file));
    fs::permissions(file, fs::perms::none);

    std::string why;
    // The lambda hands back one string that joins both results, for example "13 nothing saved" on
    // Linux, where EACCES is 13. No value at all means the unprivileged run could not be made, and
    // the test is skipped with the reason.
    const auto out = tsm::test::runUnprivileged(
        [&] {
            const Result<LoadedFile> loaded = loadFile(file);
            std::string report = loaded.ok() ? "loaded" : std::to_string(loaded.error().code);
            // The owner lets themselves read it again and presses Save.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            const SaveOutcome saved = saveFile(everyField("Previous"), {});
            return report + (saved.file.empty() ? " nothing saved" : " saved");
        },
        why);
    if (!out) GTEST_SKIP() << why;

    EXPECT_EQ(*out, std::to_string(EACCES) + " nothing saved");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_TRUE(bytesEqual(song, readFile(file)));
}

// ---- The copy buttons

TEST_F(EditorFiles, TheCopyButtonsTickTheTagAndCopyTheSevenCommonFieldsVerbatim) {
    struct Row {
        const char* name;
        bool id3v2Source;
    };
    // Index 0 of a paired box is ID3v2 and index 1 is ID3v1. The row cmd12 therefore copies from 1
    // to 0, and cmd21 from 0 to 1.
    for (const Row& row : {Row{"cmd12", false}, Row{"cmd21", true}}) {
        SCOPED_TRACE(row.name);
        // A file without the target tag, whose source boxes the user has edited beyond what its
        // tag can hold: a 40-character title, blanks at both ends of the artist.
        Song song{everyField("Own")};
        (row.id3v2Source ? song.values.chkid1 : song.values.chkid2) = false;
        const fs::path file = dir / (std::string(row.name) + ".mp3");
        writeSong(file, song, silentAudio());
        EditorControls c = load(file).controls;
        const std::size_t from = row.id3v2Source ? 0 : 1, to = 1 - from;
        // An ID3v1 title holds 30 characters. The copy must still carry all 40, since cutting to
        // size belongs to the save and not to the button.
        c.txtTitle[from] = std::string(40, 'T');
        c.txtArtist[from] = "  Кино  ";
        c.cboGenre[from] = 148;
        // The expected state is this snapshot plus the changes listed below. A button that touches
        // any other box, or alters its own source, fails the comparison.
        const EditorControls before = c;

        (row.id3v2Source ? copyId3v2ToId3v1 : copyId3v1ToId3v2)(c);

        EditorControls expected = before;
        (to == 0 ? expected.chkid2 : expected.chkid1) = true;
        // Pointers to members let one loop cover the six paired text boxes. The genre is a number
        // and is copied separately, which makes seven fields.
        for (auto box :
             {&EditorControls::txtAlbum, &EditorControls::txtArtist, &EditorControls::txtComment,
              &EditorControls::txtTitle, &EditorControls::txtTrack, &EditorControls::txtYear})
            (expected.*box)[to] = (before.*box)[from];
        expected.cboGenre[to] = before.cboGenre[from];
        // All but an ID3v2 track "n/12", which the ID3v1 record holds as its number n.
        if (to == 1)
            expected.txtTrack[1] = before.txtTrack[0].substr(0, before.txtTrack[0].find('/'));
        expectSameFields(fieldsOf(expected), fieldsOf(c));
        EXPECT_EQ(c.txtTitle[to].size(), 40u);
    }
}

// The ID3v1 record holds a track as one number: ID3V2-->ID3V1 gives a track such as "3/12" as
// the number it begins with, and any other text as it is (Save then says it is no number).
TEST(CopyButtons, TheId3v1TrackIsTheNumberTheId3v2TrackBeginsWith) {
    // A leading zero is kept and outer blanks are dropped when a number is taken out. "300/400"
    // gives 300 although an ID3v1 track is a single byte: the range is not the button's concern.
    // "5.0" and "A1" pass through whole, so the user sees the text that a save will object to.
    const std::pair<const char*, const char*> rows[] = {
        {"3/12", "3"},  {"03/12", "03"}, {"7 of 12", "7"}, {" 3/12 ", "3"},    {"12", "12"},
        {"5.0", "5.0"}, {"", ""},        {"A1", "A1"},     {"300/400", "300"},
    };
    for (const auto& [id3v2, id3v1] : rows) {
        SCOPED_TRACE(id3v2);
        EditorControls c;
        c.txtTrack[0] = id3v2;
        copyId3v2ToId3v1(c);
        EXPECT_EQ(c.txtTrack[1], id3v1);
        EXPECT_EQ(c.txtTrack[0], id3v2);
        // The other way the track goes over as it is.
        c.txtTrack[1] = id3v2;
        copyId3v1ToId3v2(c);
        EXPECT_EQ(c.txtTrack[0], id3v2);
    }
}

// ---- Saving

TEST_F(EditorFiles, SaveWritesBothTagsFromTheBoxesAsMutagenReadsThem) {
    TSM_NEEDS_PEERS();
    const fs::path file = dir / "song.mp3";
    // The file starts with no tag at all, as the two assertions after the load confirm, so
    // whatever mutagen finds later was created by this save.
    writeFile(file, lameAudio());
    EditorControls c = load(file).controls;
    ASSERT_FALSE(c.chkid2);
    ASSERT_FALSE(c.chkid1);
    c = everyField("Новый");
    c.txtTrack[0] = "3";
    const std::string title40 = "A title of exactly forty characters here";
    ASSERT_EQ(title40.size(), 40u);
    c.txtTitle[0] = title40;
    // Line breaks and an empty line in the lyrics have to come back from the USLT frame exactly as
    // they were typed.
    c.txtText = "Первая строка\r\nВторая строка\r\n\r\nПосле пустой";
    // This must come before the genre is cleared in the next step, because the copy overwrites the
    // ID3v1 genre box too.
    copyId3v2ToId3v1(c);
    c.cboGenre[1] = 0;  // no genre: byte 255, not the 0 of Blues
    const fs::path picture = dir / "cover.png";
    const Bytes pictureData = pictureBytes(true, 4000);
    writeFile(picture, pictureData);

    const SaveOutcome saved = saveFile(c, picture);

    EXPECT_EQ(saved.file, file);
    ASSERT_TRUE(saved.id3v2 && saved.id3v1);
    EXPECT_TRUE(saved.id3v2->ok());
    EXPECT_TRUE(saved.id3v1->ok());
    EXPECT_TRUE(saved.pictureTaken);
    EXPECT_FALSE(saved.pictureError);
    // A save uses up the current file. Another save needs a new load first.
    EXPECT_TRUE(currentTagFile().empty());
    EXPECT_TRUE(sink.messages.empty());

    const json view = mutagenView(file);
    // Each entry holds the tag, mutagen's key for the frame and the text wanted. Mutagen shows
    // ID3v1 fields under ID3v2 frame names, so that record's title is also TIT2, and its year
    // appears as TDRC. It reads ID3v1 text as Latin-1, so the artist is expected as the code
    // page's bytes seen through Latin-1: "Кино" in Windows-1251, bytes CA E8 ED EE, would read as
    // "Êèíî". The title is cut to the 30 bytes of its field.
    const std::vector<std::tuple<const char*, const char*, std::string>> frames = {
        {"id3v2", "TIT2", title40},
        {"id3v2", "TPE1", c.txtArtist[0]},
        {"id3v2", "TALB", c.txtAlbum[0]},
        {"id3v2", "TYER", c.txtYear[0]},
        {"id3v2", "TRCK", c.txtTrack[0]},
        {"id3v2", "TCON", "(17)" + c.txtGenre},
        {"id3v2", "COMM:Made by Tunesmith:eng", c.txtComment[0]},
        {"id3v2", "TCOM", c.txtComposer},
        {"id3v2", "TOPE", c.txtOriginal},
        {"id3v2", "TCOP", c.txtCopyright},
        {"id3v2", "TENC", c.txtEncoded},
        {"id3v2", "TPE2", c.txtAlbumArtist},
        {"id3v2", "TPOS", c.txtDisc},
        {"id3v2", "WXXX:", c.txtUrl},
        {"id3v2", "USLT::eng", c.txtText},
        {"id3v1", "TIT2", title40.substr(0, 30)},
        {"id3v1", "TPE1",
         tsm::test::peers::latin1AsUtf8(
             tsm::test::peers::asString(tagCodePage().encode(c.txtArtist[0])))},
        {"id3v1", "TDRC", c.txtYear[0]},
        {"id3v1", "TRCK", "3"},
    };
    for (const auto& [where, key, want] : frames) {
        SCOPED_TRACE(std::string(where) + " " + key);
        EXPECT_EQ(peerText(view, where, key), want);
    }
    // TCON holds a reference to genre 17 followed by the free text. Mutagen resolves the reference
    // to its name and lists it first.
    EXPECT_EQ(view["id3v2"]["frames"]["TCON"]["genres"][0], "Rock");
    EXPECT_FALSE(view["id3v1"].contains("TCON")) << "genre byte 255";
    // The key ends with the frame's description, which here is the picture's file name without its
    // folder. Type 3 is the front cover.
    const json& apic = view["id3v2"]["frames"]["APIC:cover.png"];
    EXPECT_EQ(apic["data"], hexString(pictureData));
    EXPECT_EQ(apic["mime"], "image/png");
    EXPECT_EQ(apic["type"], 3);
    EXPECT_TRUE(bytesEqual(lameAudio(), audioOf(file)));

    // And the editor shows again what it saved, but for what the ID3v1 record cannot hold.
    EditorControls expected = c;
    expected.txtTitle[1] = title40.substr(0, 30);
    expected.txtTrack[1] = "3";
    // Encoding and decoding once leaves the text as the code page can represent it. Characters it
    // lacks would differ from the box, and the test accepts that.
    expected.txtArtist[1] = tagCodePage().decode(tagCodePage().encode(c.txtArtist[1]));
    expected.txtAlbum[1] = tagCodePage().decode(tagCodePage().encode(c.txtAlbum[1]));
    expected.txtComment[1] = tagCodePage().decode(tagCodePage().encode(c.txtComment[1]));
    const LoadedFile again = load(file);
    expectSameFields(fieldsOf(expected), fieldsOf(again.controls));
    EXPECT_TRUE(bytesEqual(pictureData, readFile(again.pictureFile)));
}

TEST_F(EditorFiles, AClearTagBoxRemovesThatTagWhatTheBoxesHold) {
    TSM_NEEDS_PEERS();
    for (const TagsKept& row : kWithoutATag) {
        SCOPED_TRACE(row.name);
        Song song{everyField("Own")};
        song.picture = pictureBytes(false, 800);
        const fs::path file = dir / (std::string(row.name) + ".mp3");
        writeSong(file, song, lameAudio());
        EditorControls c = load(file).controls;
        // Only the two flags change. The boxes keep the values just loaded, so a tag that goes
        // away does so because of its flag and not because its fields are empty.
        c.chkid2 = row.id3v2;
        c.chkid1 = row.id3v1;

        const SaveOutcome saved = saveFile(c, {});

        // Removing a tag is also a stage of the save: both results are present and successful even
        // when neither tag is written.
        ASSERT_TRUE(saved.id3v2 && saved.id3v1);
        EXPECT_TRUE(saved.id3v2->ok());
        EXPECT_TRUE(saved.id3v1->ok());
        const json view = mutagenView(file);
        EXPECT_EQ(view["id3v2"].is_null(), !row.id3v2);
        EXPECT_EQ(view["id3v1"].is_null(), !row.id3v1);
        // A removed record leaves nothing in its place.
        EXPECT_TRUE(bytesEqual(lameAudio(), audioOf(file)));
        const LoadedFile again = load(file);
        EXPECT_EQ(again.controls.chkid2, row.id3v2);
        EXPECT_EQ(again.controls.chkid1, row.id3v1);
        EXPECT_EQ(again.controls.txtArtist[0], row.id3v2 ? song.values.txtArtist[0] : "");
        EXPECT_EQ(again.controls.txtArtist[1], row.id3v1 ? song.values.txtArtist[1] : "");
        // The load just above made this file current again, so it is released before the next row.
        setCurrentTagFile({});
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EditorFiles, ThePictureFileHandedInIsThePictureAndAnEmptyOneIsNone) {
    TSM_NEEDS_PEERS();
    const Bytes own = pictureBytes(false, 900);
    const Bytes other = pictureBytes(true, 700);
    writeFile(dir / "other.png", other);
    struct Row {
        const char* name;
        // A "*" stands for the picture file that the load itself creates, whose path is not known
        // until the test has run that far.
        std::string pictureFile;  // relative to the test folder; "" for none
        bool blanksOnly;
        const Bytes* want;  // nullptr: no picture
    };
    const Row rows[] = {
        {"empty", "", false, nullptr},
        {"blanks only", "", true, nullptr},
        {"another picture", "other.png", false, &other},
        {"another picture in blanks", "other.png", true, &other},
        {"its own picture file", "*", false, &own},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Song song{everyField("Own")};
        song.picture = own;
        const fs::path file = dir / "song.mp3";
        // Writes the song afresh for each row, so that the picture left by the previous save does
        // not carry over.
        writeSong(file, song, lameAudio());
        const LoadedFile loaded = load(file);
        std::string picture = row.pictureFile == "*"    ? loaded.pictureFile.string()
                              : row.pictureFile.empty() ? ""
                                                        : (dir / row.pictureFile).string();
        // Blanks around a path have to be ignored. For the "blanks only" row this leaves four
        // blanks, which must count as no picture and not as a file that cannot be read.
        if (row.blanksOnly) picture = "  " + picture + "  ";

        const SaveOutcome saved = saveFile(loaded.controls, picture);

        ASSERT_TRUE(saved.id3v2);
        EXPECT_TRUE(saved.id3v2->ok());
        const json view = mutagenView(file);
        const json& frames = view["id3v2"]["frames"];
        // Collects each APIC frame whatever its description, so an old picture left beside the new
        // one would make the list too long and fail.
        std::vector<std::string> pictures;
        for (const auto& [key, frame] : frames.items())
            if (frame["id"] == "APIC") pictures.push_back(frame["data"].get<std::string>());
        if (row.want) {
            EXPECT_EQ(pictures, std::vector<std::string>{hexString(*row.want)});
        } else {
            EXPECT_TRUE(pictures.empty());
        }
        EXPECT_EQ(peerText(view, "id3v2", "TPE1"), song.values.txtArtist[0]);
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Saving without the picture would take it out of the file unasked.
TEST_F(EditorFiles, APictureFileThatCannotBeReadWritesNothing) {
    struct Row {
        const char* name;
        const char* picture;
    };
    writeFile(dir / "empty.jpg", std::string_view{});
    // A folder exists under the given name but cannot be read as a file, so testing for existence
    // alone would not catch this row.
    fs::create_directory(dir / "folder.jpg");
    for (const Row& row :
         {Row{"missing", "gone.jpg"}, Row{"empty", "empty.jpg"}, Row{"a folder", "folder.jpg"}}) {
        SCOPED_TRACE(row.name);
        Song song{everyField("Own")};
        song.picture = pictureBytes(false, 600);
        const fs::path file = dir / "song.mp3";
        writeSong(file, song, silentAudio());
        const Bytes before = readFile(file);
        EditorControls c = load(file).controls;
        // Gives the save a real change to write. Had either tag been written, the bytes would
        // differ from the copy taken before.
        c.txtTitle[0] = "Changed";

        const SaveOutcome saved = saveFile(c, dir / row.picture);

        // The outcome still names the file it was meant for. That the save stopped early shows in
        // pictureError and in the two absent results.
        EXPECT_EQ(saved.file, file);
        ASSERT_TRUE(saved.pictureError);
        EXPECT_FALSE(saved.pictureError->description.empty());
        EXPECT_FALSE(saved.id3v2);
        EXPECT_FALSE(saved.id3v1);
        EXPECT_TRUE(bytesEqual(before, readFile(file)));
        // A save that is refused uses up the current file just as a successful one does.
        EXPECT_TRUE(currentTagFile().empty());
        // folder.jpg exists but is not expected in the list, so folders are left out of it. A
        // temporary file left beside the song would show up here.
        EXPECT_EQ(tsm::test::listFolder(dir.path()),
                  (std::vector<std::string>{"empty.jpg", "song.mp3"}));
    }
}

// Only MPEG audio is tagged: Save leaves a file without it as it was, whether the boxes write
// both tags or remove them, and shows why in both languages.
TEST_F(EditorFiles, SaveRefusesAFileWithoutMpegAudio) {
    for (const tsm::test::NamedBytes& other : tsm::test::filesWithoutMpegAudio()) {
        for (const bool tags : {true, false}) {
            SCOPED_TRACE(other.name + (tags ? ", both tags written" : ", both tags removed"));
            const fs::path file = dir / "song.mp3";
            writeFile(file, other.bytes);
            // Exactly one message is expected on each pass, so those of the pass before must go
            // first.
            sink.clear();
            // Such a file still loads without an error. The refusal comes only with the save.
            EditorControls c = load(file).controls;
            c.chkid2 = c.chkid1 = tags;
            c.txtTitle = {"New", "New"};

            const SaveOutcome saved = saveFile(c, {});

            EXPECT_EQ(saved.file, file);
            ASSERT_TRUE(saved.id3v2);
            EXPECT_FALSE(saved.id3v2->ok());
            // Marks an error whose message has already been shown, which fits the single message
            // found in the sink below.
            EXPECT_TRUE(saved.id3v2->error().reported);
            // The refusal in the ID3v2 stage ends the save: ID3v1 is not attempted, and so no
            // second message appears.
            EXPECT_FALSE(saved.id3v1);
            EXPECT_FALSE(saved.pictureTaken);
            EXPECT_TRUE(bytesEqual(other.bytes, readFile(file)));
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].textRussian,
                      "В файле " + file.string() +
                          " нет звука MPEG: это не MP3-файл. Тег в него не записан, файл не "
                          "изменён.");
            EXPECT_EQ(sink.messages[0].textEnglish,
                      "No MPEG audio was found in " + file.string() +
                          ": it is not an MP3 file. No tag was written into it; the file was not "
                          "changed.");
            EXPECT_EQ(sink.messages[0].icon, MessageIcon::Critical);
            EXPECT_TRUE(currentTagFile().empty());
            EXPECT_EQ(tsm::test::listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
        }
    }
}

TEST_F(EditorFiles, ASecondSaveWithoutALoadWritesNothing) {
    const fs::path file = dir / "song.mp3";
    writeSong(file, Song{everyField("Own")}, silentAudio());
    EditorControls c = load(file).controls;
    c.txtTitle[0] = "First save";
    // This save succeeds and thereby releases the current file, which is the state the second save
    // meets.
    ASSERT_EQ(saveFile(c, {}).file, file);
    const Bytes saved = readFile(file);
    c.txtTitle[0] = "Second save";

    const SaveOutcome again = saveFile(c, {});

    // An empty path tells the caller that there was no file to save to, as opposed to a save that
    // was tried and failed.
    EXPECT_TRUE(again.file.empty());
    EXPECT_FALSE(again.id3v2);
    EXPECT_FALSE(again.id3v1);
    EXPECT_TRUE(bytesEqual(saved, readFile(file)));
    // Reads the title back from disk, since the boxes in c already hold the second one.
    EXPECT_EQ(load(file).controls.txtTitle[0], "First save");
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EditorFiles, ASaveThatFailsReportsBothStagesAndLeavesNoCurrentFile) {
    const fs::path file = dir / "song.mp3";
    writeSong(file, Song{everyField("Own")}, silentAudio());
    const EditorControls c = load(file).controls;
    // The file goes away between load and save while it is still the current one, so the save has
    // a target that it cannot open.
    fs::remove(file);

    const SaveOutcome saved = saveFile(c, {});

    EXPECT_EQ(saved.file, file);
    // Both stages run and fail here, unlike the refusal for want of MPEG audio, where the second
    // is never started.
    ASSERT_TRUE(saved.id3v2 && saved.id3v1);
    EXPECT_FALSE(saved.id3v2->ok());
    EXPECT_FALSE(saved.id3v1->ok());
    EXPECT_FALSE(sink.messages.empty());
    EXPECT_TRUE(currentTagFile().empty());
    // A failed save must not create the file anew from the boxes, and the empty listing shows that
    // no temporary file stays behind either.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(tsm::test::listFolder(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tsm::editor
