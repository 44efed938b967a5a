// The batch tag write on real folders of files, read back by mutagen and TagLib as well as by
// the editor: which items it takes, what each file keeps of its own (every unmarked field, its
// picture, lyrics and frames we do not know, the genre texts without a number, its audio), what
// each mark changes, cancelling, files that cannot be read or written, the progress shown and
// the completion message.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "EditorTestSupport.h"
#include "base/CodePage.h"
#include "base/TempFolder.h"
#include "editor/WriteMarkedFields.h"
#include "metadata/GenreList.h"
#include "metadata/TagFile.h"
#include "metadata/WildTags.h"
#include "metadata/clsID3v2.h"
#include "support/FaultyFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/NotMpegFiles.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using namespace tsm::editor::test;

// Records the progress the window would show, as "bar MIN MAX VALUE" and "text NAME".
struct Progress : ProgressObserver {
    // Each call becomes one string, such as "bar 1 8 3" for the third of eight items, so a whole
    // run can be compared with one list.
    void fileBar(int minimum, int maximum, int value) override {
        events.push_back("bar " + std::to_string(minimum) + " " + std::to_string(maximum) + " " +
                         std::to_string(value));
    }
    // The event is stored before the hook runs. A hook that cancels the run therefore still leaves
    // its own file's name as the last event.
    void fileText(std::string_view text) override {
        events.push_back("text " + std::string(text));
        // Most tests set no hook, and calling an empty std::function throws.
        if (onText) onText(text);
    }
    // Nothing clears this between two runs of one test: the events of the second run follow those
    // of the first.
    std::vector<std::string> events;
    // Lets a test act in the middle of a run, at the moment a file's name is shown.
    std::function<void(std::string_view)> onText;
};

// The source file carries the values of `controls`, named "Marked", while the songs get values of
// their own. A field read back after a batch thus tells whether it came from the editor or stayed
// the file's.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        // The current tag file is shared by the whole program, so each test starts and ends with
        // none.
        setCurrentTagFile({});
        source = dir / "source.mp3";
        writeSong(source, Song{controls}, silentAudio());
    }
    void TearDown() override { setCurrentTagFile({}); }

    // A song in the test's folder with its own values.
    fs::path song(const std::string& name, const Song& s, ByteView audio) {
        const fs::path file = dir / name;
        writeSong(file, s, audio);
        return file;
    }

    // Songs of silent audio with every field their own, one for each row, as `shape` changes it.
    template <typename Row>
    std::vector<fs::path> songsFor(std::span<const Row> rows, void (*shape)(Song&, const Row&)) {
        // `shape` is a plain function pointer, so a lambda given for it cannot capture. The files
        // come back in the order of the rows, and the tests rely on files[i] belonging to rows[i].
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Song s{everyField("Own", 1)};
            shape(s, rows[i]);
            files.push_back(song("song" + std::to_string(i) + ".mp3", s, silentAudio()));
        }
        return files;
    }

    std::vector<BatchItem> itemsOf(const std::vector<fs::path>& files) { return batchItems(files); }

    // The editor shows the source when the batch runs.
    BatchSummary run(const std::vector<BatchItem>& items, const Marks& marks,
                     const std::atomic<bool>* cancel = nullptr) {
        // The batch is started as from the editor, with the source loaded as the open file. Tests
        // that need something else between the load and the batch call WriteMarkedFields
        // themselves.
        EXPECT_TRUE(loadFile(source).ok());
        BatchSummary summary = WriteMarkedFields(items, source, controls, marks, progress, cancel);
        // A batch goes through many files, and none of them, nor the source, may be left as the
        // current one.
        EXPECT_TRUE(currentTagFile().empty());
        return summary;
    }

    EditorControls shown(const fs::path& file) { return loadedControls(file); }

    tsm::test::TempDir dir;
    tsm::test::RecordingSink sink;
    // Made with another name and number than the songs', so that a value taken from here shows. It
    // is also what SetUp writes into the source, so the editor and the file agree.
    const EditorControls controls = everyField("Marked", 2);
    fs::path source;
    Progress progress;
};

// Where a mark has two values, the first is for ID3v2 and the second for ID3v1. Title, track and
// lyrics have no mark, so even with all of these set each file keeps its own.
Marks everyMark() {
    Marks m;
    m.cYear = m.cArtist = m.cAlbum = m.cGenre = m.cComment = {true, true};
    m.cUserGenre = m.cComposer = m.cOriginal = m.cCopyright = m.cUrl = m.cEncoded = true;
    m.cAlbumArtist = m.cDisc = true;
    return m;
}

// mutagen's frames before and after a batch that marked nothing: the same but for our comment's
// description and the text encodings we choose.
void expectSameFrames(const json& before, const json& after) {
    // Brings a tag to a form that can be compared. A tag the file does not have gives an empty
    // map, so each frame on the other side then counts as missing or new.
    auto plain = [](const json& tag) {
        std::map<std::string, json> out;
        if (tag.is_null()) return out;
        // The ID3v2 view keeps its frames under "frames", while the ID3v1 view is the map of
        // frames itself.
        const json& frames = tag.contains("frames") ? tag.at("frames") : tag;
        for (const auto& [key, frame] : frames.items()) {
            json f = frame;
            f.erase("encoding");
            std::string k = key;
            // A comment without a description is written back with ours, which also changes
            // mutagen's key for it. Both are put in here on both sides, so the old and the new
            // comment meet under one key and their texts are compared.
            if (f.at("id") == "COMM" && f.at("desc") == "") {
                f["desc"] = tsm::test::peers::kOurCommentDescription;
                k = std::string("COMM:") + tsm::test::peers::kOurCommentDescription + ":eng";
            }
            out[k] = f;
        }
        return out;
    };
    const auto was = plain(before), now = plain(after);
    // This pass finds frames lost or changed. The ASSERT leaves this function only, so the calling
    // test goes on with its next file.
    for (const auto& [key, frame] : was) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(now.count(key));
        EXPECT_EQ(now.at(key).dump(), frame.dump());
    }
    // The pass above cannot see a frame that was added, so the keys are also checked the other way
    // round.
    for (const auto& [key, frame] : now) EXPECT_TRUE(was.count(key)) << "new frame " << key;
}

TEST_F(Batch, NothingMarkedRewritesEveryOtherFileWithBothTagsAndItsOwnValues) {
    TSM_NEEDS_PEERS();
    Song both{everyField("Own", 1)};
    both.picture = pictureBytes(false, 2000);
    // Two frames the editor has no box for. They can survive only if the batch carries them over
    // from the file.
    both.extraFrames = {tsm::test::frame3("TXXX", userTextPayload("CATALOG", "MEL-1")),
                        tsm::test::frame3("PRIV", privatePayload("owner", asBytes("\xff\x00")))};
    Song v2only{everyField("Second", 3)};
    v2only.values.chkid1 = false;
    Song v1only{everyField("Third", 4)};
    v1only.values.chkid2 = false;
    const std::vector<fs::path> files = {song("both.mp3", both, lameAudio()),
                                         song("v2only.mp3", v2only, lameAudio()),
                                         song("v1only.mp3", v1only, lameAudio())};
    // Both views are taken before the batch, since it writes over the files.
    std::vector<json> before;
    std::vector<EditorControls> own;
    for (const fs::path& f : files) {
        before.push_back(mutagenView(f));
        own.push_back(shown(f));
    }
    const Bytes sourceBytes = readFile(source);

    std::vector<fs::path> list = files;
    // The source stands second in the list, so the two files after it show that a skipped item
    // does not end the run.
    list.insert(list.begin() + 1, source);
    const BatchSummary summary = run(itemsOf(list), Marks{});

    EXPECT_EQ(summary.written, 3);
    // A skipped item counts as handled: three written and one skipped make the four of the total.
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.handled, 4);
    EXPECT_EQ(summary.total, 4);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EditorControls expected = own[i];
        // A file that had one tag gets the other as well, so both boxes are ticked afterwards. The
        // fields themselves must read as they did before.
        expected.chkid2 = expected.chkid1 = true;
        expectSameFields(fieldsOf(expected), fieldsOf(shown(files[i])));
        const json after = mutagenView(files[i]);
        ASSERT_TRUE(after["id3v2"].is_object());
        ASSERT_TRUE(after["id3v1"].is_object());
        // A tag that was there must keep its frames. One that the batch added must hold nothing
        // that mutagen shows, so no value may pass from one tag into the other.
        if (before[i]["id3v2"].is_object()) {
            expectSameFrames(before[i]["id3v2"], after["id3v2"]);
        } else {
            // Only our comment, which is always written, and empty here: mutagen leaves out a
            // frame without text.
            EXPECT_TRUE(after["id3v2"]["frames"].empty()) << after["id3v2"].dump();
        }
        if (before[i]["id3v1"].is_object()) {
            expectSameFrames(before[i]["id3v1"], after["id3v1"]);
        } else {
            EXPECT_TRUE(after["id3v1"].empty()) << after["id3v1"].dump();
        }
        // The tags before and after the audio change size, and the audio between them must still
        // be the same bytes.
        EXPECT_TRUE(bytesEqual(lameAudio(), audioOf(files[i])));
    }
    EXPECT_TRUE(bytesEqual(sourceBytes, readFile(source)));
    EXPECT_TRUE(sink.messages.empty());
}

// A file tagged by another program (metadata/WildTags.h) comes out of the batch byte for byte as
// the editor's Save and the library's save make it: with nothing marked, and with the album
// marked in both tags.
TEST_F(Batch, AFileTaggedElsewhereIsWrittenAsTheEditorSavesIt) {
    TSM_NEEDS_PEERS();
    using tsm::test::peers::EditorChange;
    // `marks` and `change` are one edit said in two ways, for the batch and for the library's
    // save. They must agree, or the files could not come out equal.
    const struct {
        const char* name;
        Marks marks;
        EditorChange change;
    } rows[] = {
        {"nothing marked", Marks{}, {}},
        {"the album marked",
         [] {
             Marks m;
             m.cAlbum = {true, true};
             return m;
         }(),
         {[this](tsm::test::peers::TagValues& v, tsm::test::peers::V1Values& w) {
             // The texts come from `controls`, which is where the batch takes its values from.
             v.album = controls.txtAlbum[0];
             w.album = controls.txtAlbum[1];
         }}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Three copies of one fixture, each saved by another route. They have to start with the
        // same bytes for the results to be comparable.
        const fs::path batchFile = dir / "batch.mp3", editorFile = dir / "editor.mp3",
                       libraryFile = dir / "library.mp3";
        ASSERT_TRUE(tsm::test::peers::makeWildFixture("MutagenV23Utf16", batchFile));
        // The second row uses the same three names again, and copy_file fails on a file that
        // exists unless told to overwrite it.
        fs::copy_file(batchFile, editorFile, fs::copy_options::overwrite_existing);
        fs::copy_file(batchFile, libraryFile, fs::copy_options::overwrite_existing);

        ASSERT_TRUE(tsm::test::peers::saveWithChange(libraryFile, row.change));
        Result<LoadedFile> loaded = loadFile(editorFile);
        ASSERT_TRUE(loaded.ok());
        // The edit starts from what the file itself shows, so the boxes not touched are saved with
        // the file's own values.
        EditorControls c = loaded->controls;
        if (row.marks.cAlbum[0]) {
            c.txtAlbum = controls.txtAlbum;
        }
        // saveFile is given no path for the song, so it follows directly on the load of that song.
        // The batch comes later because run() loads the source.
        const SaveOutcome saved = saveFile(c, loaded->pictureFile);
        // The result for each tag is optional. Both must be there before they are asked whether
        // they succeeded.
        ASSERT_TRUE(saved.id3v2 && saved.id3v2->ok() && saved.id3v1 && saved.id3v1->ok());
        const BatchSummary summary = run(itemsOf({batchFile}), row.marks);
        EXPECT_EQ(summary.written, 1);

        // Both comparisons use the library's file, so a failure tells which of the two routes went
        // its own way.
        EXPECT_TRUE(bytesEqual(readFile(libraryFile), readFile(editorFile)))
            << "the editor's Save against the library's save";
        EXPECT_TRUE(bytesEqual(readFile(libraryFile), readFile(batchFile)))
            << "the batch against the library's save";
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Batch, AFileWithoutTagsGetsBothTagsWithTheMarkedFieldsAlone) {
    TSM_NEEDS_PEERS();
    const fs::path file = dir / "plain.mp3";
    tsm::test::writeFile(file, lameAudio());
    // The artist is marked in both tags, the year in ID3v2 alone and the genre in ID3v1 alone. A
    // mark that worked on the wrong tag would show in the table below.
    Marks marks;
    marks.cArtist = {true, true};
    marks.cYear[0] = true;
    marks.cGenre[1] = true;

    const BatchSummary summary = run(itemsOf({file}), marks);

    EXPECT_EQ(summary.written, 1);
    const json view = mutagenView(file);
    // std::nullopt means that the frame must not be there. Position 0 of the genre list is no
    // genre, so a position is one more than the genre's number: 18 stands for genre 17. mutagen
    // calls the ID3v1 year TDRC.
    const std::vector<std::tuple<const char*, const char*, std::optional<std::string>>> frames = {
        {"id3v2", "TPE1", controls.txtArtist[0]},
        {"id3v2", "TYER", controls.txtYear[0]},
        {"id3v2", "TIT2", std::nullopt},
        {"id3v2", "TRCK", std::nullopt},
        {"id3v2", "TCON", std::nullopt},
        {"id3v1", "TPE1", controls.txtArtist[1]},
        {"id3v1", "TCON", std::to_string(controls.cboGenre[1] - 1)},
        {"id3v1", "TIT2", std::nullopt},
        {"id3v1", "TRCK", std::nullopt},
        {"id3v1", "TDRC", std::nullopt},
    };
    for (const auto& [where, key, want] : frames) {
        SCOPED_TRACE(std::string(where) + " " + key);
        EXPECT_EQ(peerText(view, where, key), want);
    }
    // And our empty comment, which mutagen leaves out.
    EXPECT_EQ(view["id3v2"]["frames"].size(), 2u);
    // mutagen cannot show the empty comment, so the editor's own reading tells that its box is
    // empty.
    EXPECT_EQ(shown(file).txtComment[0], "");
    EXPECT_TRUE(bytesEqual(lameAudio(), audioOf(file)));
    EXPECT_TRUE(sink.messages.empty());
}

// Which items the batch takes, by their names; and the progress of every item, skipped or not.
TEST_F(Batch, TheSourceAndItemsNotNamedMp3AreLeftAsTheyWere) {
    // The ending counts in upper or lower case, but it must be the very end: a space after it is
    // enough to leave the file out. A name that is just "mp3", without a dot, is taken.
    const std::pair<const char*, bool> names[] = {
        {"Song.Mp3", true},       {"LOUD.MP3", true}, {"song.mp3.txt", false}, {"song.mp4", false},
        {"trailing.mp3 ", false}, {"mp3", true},      {"cover.jpg", false},
    };
    // Each file holds the same good song, "cover.jpg" too, so the name alone decides.
    const Bytes content = songBytes(Song{everyField("Own", 1)}, silentAudio());
    std::vector<fs::path> files;
    for (const auto& [name, taken] : names) {
        files.push_back(dir / name);
        tsm::test::writeFile(files.back(), content);
    }
    // With the source there are eight items. Three names are taken; the other four and the source
    // make the five skipped.
    files.insert(files.begin() + 2, source);
    const Bytes sourceBytes = readFile(source);
    Marks marks;
    marks.cArtist[0] = true;

    const BatchSummary summary = run(itemsOf(files), marks);

    EXPECT_EQ(summary.written, 3);
    EXPECT_EQ(summary.skipped, 5);
    EXPECT_EQ(summary.handled, 8);
    EXPECT_TRUE(summary.failed.empty());
    for (const auto& [name, taken] : names) {
        SCOPED_TRACE(name);
        // The name rule by itself must agree with what the batch did. "source.mp3" would pass it
        // and is left out for being the source.
        EXPECT_EQ(isBatchMp3(name), taken);
        if (taken) {
            EXPECT_EQ(shown(dir / name).txtArtist[0], controls.txtArtist[0]);
        } else {
            EXPECT_TRUE(bytesEqual(content, readFile(dir / name)));
        }
    }
    EXPECT_TRUE(bytesEqual(sourceBytes, readFile(source)));
    // The bar runs from 1 to the number of items and moves before the name is shown. Skipped items
    // take their step too, so the first pair is "bar 1 8 1" and "text Song.Mp3".
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < files.size(); ++i) {
        expected.push_back("bar 1 8 " + std::to_string(i + 1));
        expected.push_back("text " + files[i].filename().string());
    }
    EXPECT_EQ(progress.events, expected);
}

TEST_F(Batch, AListOfTheSourceAloneWritesNothingAndIsDone) {
    const Bytes sourceBytes = readFile(source);

    // With each mark set, the source stays untouched because of what it is and not because nothing
    // was asked for.
    const BatchSummary summary = run(itemsOf({source}), everyMark());

    EXPECT_EQ(summary.written, 0);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_TRUE(bytesEqual(sourceBytes, readFile(source)));
    // With nothing written and nothing failed, the message leaves out the count and names just the
    // folder.
    EXPECT_EQ(completionText(summary, "Russian"), "Готово\nПапка: " + dir.path().string());
    EXPECT_EQ(completionText(summary, "English"), "Готово\nFolder: " + dir.path().string());
}

// The genre frame of a file whose standard genre is not marked: a text without a number stays
// as it was, not "(-1)Rock", which other programs show as a genre of that name.
TEST_F(Batch, AGenreTextKeepsItsFormWhenTheGenreIsNotMarked) {
    TSM_NEEDS_PEERS();
    // The text put into the genre frame, and the text mutagen must read after the batch. They are
    // equal in each row: a bare name, a number with and without brackets, and a number with a
    // text.
    const std::pair<const char*, const char*> rows[] = {
        {"Rock", "Rock"},
        {"(17)", "(17)"},
        {"(17)Русский рок", "(17)Русский рок"},
        {"17", "17"},
        {"(52)Drum & Bass", "(52)Drum & Bass"},
    };
    using Row = std::pair<const char*, const char*>;
    const std::vector<fs::path> files =
        songsFor<Row>(rows, [](Song& s, const Row& row) { s.genreFrame = row.first; });
    Marks marks = everyMark();
    // The standard genre and the user's genre share one frame, so both marks must be off for its
    // text to stay. The ID3v1 genre stays marked and must not touch the frame.
    marks.cGenre[0] = marks.cUserGenre = false;

    EXPECT_EQ(run(itemsOf(files), marks).written, static_cast<int>(files.size()));

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(rows[i].first);
        EXPECT_EQ(peerText(mutagenView(files[i]), "id3v2", "TCON"), rows[i].second);
    }
    EXPECT_TRUE(sink.messages.empty());
}

// An ID3v1 genre byte beyond the list of names is kept as it is, and 255 stays no genre.
TEST_F(Batch, AnId3v1GenreByteBeyondTheListIsKept) {
    TSM_NEEDS_PEERS();
    // The byte before and after the batch. The rows run from 0 to the top of the byte, with 255 as
    // the value for no genre.
    const std::pair<int, int> rows[] = {{148, 148}, {200, 200}, {254, 254}, {255, 255},
                                        {147, 147}, {0, 0},     {17, 17}};
    using Row = std::pair<int, int>;
    const std::vector<fs::path> files =
        songsFor<Row>(rows, [](Song& s, const Row& row) { s.v1GenreByte = row.first; });
    Marks marks = everyMark();
    // The other ID3v1 fields are marked, so the record is written anew around the genre byte that
    // has to stay.
    marks.cGenre[1] = false;

    EXPECT_EQ(run(itemsOf(files), marks).written, static_cast<int>(files.size()));

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto [was, want] = rows[i];
        SCOPED_TRACE("genre byte " + std::to_string(was));
        // The genre is the last byte of the 128-byte ID3v1 record, and the record is the end of
        // the file.
        EXPECT_EQ(readFile(files[i]).back(), want);
        const std::optional<std::string> peer = peerText(mutagenView(files[i]), "id3v1", "TCON");
        // mutagen gives no genre frame for 255. For the others it gives the number as text, also
        // where it has no name for it.
        if (want == 255) {
            EXPECT_EQ(peer, std::nullopt);
        } else {
            EXPECT_EQ(peer, std::to_string(want));
        }
        // The editor must show the place in its list that belongs to the old byte.
        EXPECT_EQ(shown(files[i]).cboGenre[1],
                  genrePositionFromByte(static_cast<std::uint8_t>(was)));
    }
}

// Each file is read and written by fresh objects: its own picture and lyrics, and frames we do
// not know, stay its own, and a file without them gets none from the file before it.
TEST_F(Batch, EachFileKeepsItsOwnPictureLyricsAndUnknownFrames) {
    TSM_NEEDS_PEERS();
    Song first{everyField("First", 1)};
    first.picture = pictureBytes(false, 5000);
    // Three frames the editor does not show. The last is a second picture, type 4 for the back
    // cover, which must not be lost or taken for the front one.
    first.extraFrames = {
        tsm::test::frame3("TXXX", userTextPayload("CATALOG", "MEL-1988")),
        tsm::test::frame3("PRIV", privatePayload("WM/MediaClassPrimaryID",
                                                 asBytes("\xbc\x7d\x60\xd1\xff\x00\xff\xe0"))),
        tsm::test::frame3("APIC", picturePayload("image/png", 4, "Back", pictureBytes(true, 900)))};
    Song bare{everyField("Bare", 2)};
    // This song has no lyrics and no picture and stands between two that have them. Anything left
    // over from the first file would turn up here.
    bare.values.txtText.clear();
    Song third{everyField("Third", 3)};
    third.picture = pictureBytes(true, 3000);
    third.pictureDescription = "Cover";
    const std::vector<fs::path> files = {song("first.mp3", first, lameAudio()),
                                         song("bare.mp3", bare, lameAudio()),
                                         song("third.mp3", third, lameAudio())};
    std::vector<json> before;
    std::vector<std::map<std::string, std::string>> carried;
    for (const fs::path& f : files) {
        before.push_back(mutagenView(f)["id3v2"]["frames"]);
        carried.push_back(tsm::test::peers::taglibCarriedFrames(f));
    }
    // Makes sure the reader of these frames really sees the three added above. Otherwise the
    // comparison after the batch could pass with two empty maps.
    ASSERT_EQ(carried[0].size(), 3u);
    Marks marks;
    marks.cArtist[0] = true;

    EXPECT_EQ(run(itemsOf(files), marks).written, 3);

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const json after = mutagenView(files[i])["id3v2"]["frames"];
        // Picture type 3 is the front cover. The key holds the description, so each string covers
        // description, type of image and data.
        auto frontCovers = [](const json& frames) {
            std::vector<std::string> out;
            for (const auto& [key, f] : frames.items())
                if (f["id"] == "APIC" && f["type"] == 3)
                    out.push_back(key + " " + f["mime"].get<std::string>() + " " +
                                  f["data"].get<std::string>());
            return out;
        };
        EXPECT_EQ(frontCovers(after), frontCovers(before[i]));
        // Presence is compared first, since the song without lyrics must not gain any. The text is
        // looked at only where there is one.
        EXPECT_EQ(after.contains("USLT::eng"), before[i].contains("USLT::eng"));
        if (after.contains("USLT::eng")) {
            EXPECT_EQ(after["USLT::eng"]["text"], before[i]["USLT::eng"]["text"]);
        }
        EXPECT_EQ(tsm::test::peers::taglibCarriedFrames(files[i]), carried[i]);
        EXPECT_EQ(peerText(mutagenView(files[i]), "id3v2", "TPE1"), controls.txtArtist[0]);
    }
    // The checks above compare two readings by mutagen. This one ties the first of them to the
    // bytes that were put into the song.
    EXPECT_EQ(hexString(pictureBytes(false, 5000)),
              before[0]["APIC:Front"]["data"].get<std::string>());
    EXPECT_TRUE(sink.messages.empty());
}

// The file's own picture goes from the read to the new tag without a picture file: a batch
// leaves nothing in the temporary folder, and works where nothing can be written there.
TEST_F(Batch, AFilesOwnPictureIsKeptWithoutAPictureFile) {
    Song withPicture{everyField("Own", 1)};
    withPicture.picture = pictureBytes(false, 1000);
    const fs::path file = song("pictured.mp3", withPicture, silentAudio());
    const fs::path other = song("plain.mp3", Song{everyField("Other", 2)}, silentAudio());
    // The source is loaded here and not by run(), because the folder must be listed after this
    // load and before the batch. What the load leaves there then does not count against the batch.
    EXPECT_TRUE(loadFile(source).ok());
    const std::vector<std::string> temporary = tsm::test::listFolder(dir.privateFolder());
    // The temporary folder lies under a file: no picture file can be written there.
    tsm::test::writeFile(dir / "not-a-folder", std::string_view("x"));
    // A path below an ordinary file cannot be created, whatever rights the user has, so any
    // attempt to write a picture file there fails.
    setTemporaryFolder(dir / "not-a-folder" / "private");
    Marks marks;
    marks.cArtist[0] = true;

    const BatchSummary summary =
        WriteMarkedFields(itemsOf({file, other}), source, controls, marks, progress);

    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(summary.written, 2);
    // The setting is shared too. It is put back before the files are loaded again below, as
    // showing a file may need the folder.
    setTemporaryFolder(dir.privateFolder());
    EXPECT_EQ(tsm::test::listFolder(dir.privateFolder()), temporary);
    for (const fs::path& f : {file, other}) EXPECT_EQ(shown(f).txtArtist[0], controls.txtArtist[0]);
    // The tag class hands out the picture from memory, so it can be compared without a picture
    // file. The pointer is checked before it is used.
    tsm::clsID3v2 read;
    ASSERT_TRUE(read.set_FileName(file).ok());
    ASSERT_TRUE(read.picture());
    EXPECT_TRUE(bytesEqual(pictureBytes(false, 1000), read.picture()->data));
}

// Each mark on its own: its field takes the editor's value, every other field (title, track and
// lyrics among them, which have no mark) keeps the file's own.
TEST_F(Batch, EachMarkChangesItsOwnFieldAlone) {
    TSM_NEEDS_PEERS();
    const EditorControls own = everyField("Own", 1);
    const EditorControls& c = controls;
    // mutagen reads ID3v1 text as Latin-1 whatever code page wrote it, so the expected text is put
    // through the same reading.
    const std::string v1Artist = tsm::test::peers::latin1AsUtf8(c.txtArtist[1]);
    // `field` names the editor's field that must change; `where` and `key` find the same value in
    // mutagen's view. A row is thus checked by two readers.
    struct Row {
        const char* name;
        void (*mark)(Marks&);
        const char* field;
        const char* where;
        std::string key;
        std::string peer;  // the marked frame as mutagen reads it
    };
    // The comment replaces the one the file showed, in its language and with its description.
    const std::string ourComment = "COMM::eng";
    // The genre frame is the number in brackets followed by the user's text: position 18 with
    // "Rock" gives "(17)Rock".
    const auto genre = [](int position, const std::string& user) {
        return "(" + std::to_string(position - 1) + ")" + user;
    };
    // Two rows share the genre frame. The one for the standard genre takes the new number and
    // keeps the file's text; the one for the user's genre keeps the number and takes the new text.
    const Row rows[] = {
        {"year v2", [](Marks& m) { m.cYear[0] = true; }, "txtYear[0]", "id3v2", "TYER",
         c.txtYear[0]},
        {"year v1", [](Marks& m) { m.cYear[1] = true; }, "txtYear[1]", "id3v1", "TDRC",
         c.txtYear[1]},
        {"artist v2", [](Marks& m) { m.cArtist[0] = true; }, "txtArtist[0]", "id3v2", "TPE1",
         c.txtArtist[0]},
        {"artist v1", [](Marks& m) { m.cArtist[1] = true; }, "txtArtist[1]", "id3v1", "TPE1",
         v1Artist},
        {"album v2", [](Marks& m) { m.cAlbum[0] = true; }, "txtAlbum[0]", "id3v2", "TALB",
         c.txtAlbum[0]},
        {"album v1", [](Marks& m) { m.cAlbum[1] = true; }, "txtAlbum[1]", "id3v1", "TALB",
         c.txtAlbum[1]},
        {"genre v2", [](Marks& m) { m.cGenre[0] = true; }, "cboGenre[0]", "id3v2", "TCON",
         genre(c.cboGenre[0], own.txtGenre)},
        {"genre v1", [](Marks& m) { m.cGenre[1] = true; }, "cboGenre[1]", "id3v1", "TCON",
         std::to_string(c.cboGenre[1] - 1)},
        {"comment v2", [](Marks& m) { m.cComment[0] = true; }, "txtComment[0]", "id3v2", ourComment,
         c.txtComment[0]},
        {"comment v1", [](Marks& m) { m.cComment[1] = true; }, "txtComment[1]", "id3v1", "COMM",
         c.txtComment[1]},
        {"user genre", [](Marks& m) { m.cUserGenre = true; }, "txtGenre", "id3v2", "TCON",
         genre(own.cboGenre[0], c.txtGenre)},
        {"composer", [](Marks& m) { m.cComposer = true; }, "txtComposer", "id3v2", "TCOM",
         c.txtComposer},
        {"original", [](Marks& m) { m.cOriginal = true; }, "txtOriginal", "id3v2", "TOPE",
         c.txtOriginal},
        {"copyright", [](Marks& m) { m.cCopyright = true; }, "txtCopyright", "id3v2", "TCOP",
         c.txtCopyright},
        {"url", [](Marks& m) { m.cUrl = true; }, "txtUrl", "id3v2", "WXXX:", c.txtUrl},
        {"encoded", [](Marks& m) { m.cEncoded = true; }, "txtEncoded", "id3v2", "TENC",
         c.txtEncoded},
        {"album artist", [](Marks& m) { m.cAlbumArtist = true; }, "txtAlbumArtist", "id3v2", "TPE2",
         c.txtAlbumArtist},
        {"disc", [](Marks& m) { m.cDisc = true; }, "txtDisc", "id3v2", "TPOS", c.txtDisc},
    };
    const fs::path file = dir / "song.mp3";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The song is written anew for each row, so that the marks of earlier rows leave nothing
        // behind.
        writeSong(file, Song{own}, silentAudio());
        Marks marks;
        row.mark(marks);

        EXPECT_EQ(run(itemsOf({file}), marks).written, 1);

        // The expected values are the file's own with this one field from the editor, so a mark
        // that also changed a neighbour fails.
        expectSameFields(withFieldsFrom(own, c, {row.field}), fieldsOf(shown(file)));
        EXPECT_EQ(peerText(mutagenView(file), row.where, row.key), row.peer);
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The fix of the text encoding writes only the files with text other programs misread, only that
// text, and keeps each file's tags as they are.
TEST_F(Batch, FixTextEncodingRewritesOnlyWhatOthersMisread) {
    // Sets the code page of the tags to automatic for this test, until the end of its scope.
    const tsm::test::ScopedTagCodePage automatic(CodePageId::Automatic);
    using tsm::test::bytesOf;
    using tsm::test::concat;
    using tsm::test::frame3;
    using tsm::test::Mp3Builder;
    using tsm::test::text0;
    using tsm::test::textUtf16;
    const Bytes audio = silentAudio();
    auto file = [&](const std::string& name, const Bytes& bytes) {
        tsm::test::writeFile(dir / name, bytes);
        return dir / name;
    };
    // These four bytes are "Ночь" in Windows-1251. In an ID3v2 frame marked as Latin-1 other
    // programs show them as "Íî÷ü". The ID3v1 record holds the same bytes and must stay as it is.
    const Bytes record = tsm::test::id3v1Record({.title = "\xCD\xEE\xF7\xFC"});
    const fs::path misread =
        file("misread.mp3", concat({Mp3Builder()
                                        .id3v2(3, {frame3("TIT2", text0("\xCD\xEE\xF7\xFC")),
                                                   frame3("TPE1", text0("Caf\xE9"))})
                                        .build(),
                                    audio, record}));
    // Text in UTF-16 reads the same everywhere, so nothing is to be done here.
    const fs::path fine = file(
        "fine.mp3", Mp3Builder().id3v2(3, {frame3("TIT2", textUtf16("Ночь"))}).raw(audio).build());
    // A file with just an ID3v1 record must not be given an ID3v2 tag by the fix.
    const fs::path onlyV1 = file("v1.mp3", concat({audio, record}));
    // The name ends in .mp3, so the file is not skipped for its name. It fails when no audio is
    // found in it.
    const fs::path notMp3 = file("text.mp3", bytesOf("just some words, no audio"));
    const Bytes fineBefore = readFile(fine), onlyV1Before = readFile(onlyV1);

    const BatchSummary summary =
        FixTextEncoding(itemsOf({misread, fine, onlyV1, notMp3}), progress);

    // The four files are one written, two unchanged and one failed.
    EXPECT_EQ(summary.written, 1);
    // One field, the title: the artist "Caf\xE9" really is Latin-1 and already reads as "Café".
    EXPECT_EQ(summary.fields, 1);
    EXPECT_EQ(summary.unchanged, 2);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_EQ(summary.failed[0].file, notMp3);
    EXPECT_EQ(readFile(fine), fineBefore);
    EXPECT_EQ(readFile(onlyV1), onlyV1Before);
    const Bytes fixed = readFile(misread);
    EXPECT_TRUE(bytesEqual(ByteView(fixed).last(128), record));
    const json view = mutagenView(misread);
    EXPECT_EQ(peerText(view, "id3v2", "TIT2"), "Ночь");
    EXPECT_EQ(peerText(view, "id3v2", "TPE1"), "Café");
    // The last argument asks for the message of the encoding fix, which counts the fields as well
    // as the files.
    EXPECT_EQ(completionText(summary, "English", true),
              "Готово\nText encoding fixed: 1 fields in 1 files\nCould not write: 1\ntext.mp3");
}

TEST_F(Batch, ACancelBeforeTheRunWritesNothingAndOneDuringItStopsBeforeTheNextFile) {
    // The three songs have the same values and so the same bytes, which lets one copy serve as the
    // original of each.
    std::vector<fs::path> files;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        files.push_back(song(name, Song{everyField("Own", 1)}, silentAudio()));
    const Bytes original = readFile(files[0]);
    std::atomic<bool> cancel{true};

    // The flag is already set, so the run ends before the first item is shown: no events, nothing
    // handled.
    BatchSummary summary = run(itemsOf(files), everyMark(), &cancel);

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.handled, 0);
    EXPECT_EQ(summary.written, 0);
    EXPECT_TRUE(progress.events.empty());
    for (const fs::path& f : files) EXPECT_TRUE(bytesEqual(original, readFile(f))) << f;

    // Cancel pressed while the second file is shown: it is finished, the third is not started.
    cancel = false;
    // The name is shown before the file is written, so the flag is set while "b.mp3" is still to
    // be done. Since it stops the run between files, "b.mp3" is written all the same.
    progress.onText = [&](std::string_view text) {
        if (text == "b.mp3") cancel = true;
    };
    summary = run(itemsOf(files), everyMark(), &cancel);

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.handled, 2);
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(shown(files[1]).txtArtist[0], controls.txtArtist[0]);
    EXPECT_TRUE(bytesEqual(original, readFile(files[2])));
    // "c.mp3" was not even shown. The first run left no events, so this list is that of the second
    // run.
    EXPECT_EQ(progress.events.back(), "text b.mp3");
    // The message gives the files handled out of the total, then what was written up to the
    // cancel.
    EXPECT_EQ(completionText(summary, "English"),
              "Cancelled after 2 of 3\nFolder: " + dir.path().string() + "\nFiles written: 2");
}

TEST_F(Batch, AFileThatCannotBeReadOrWrittenIsNamedAndTheRunGoesOn) {
    const Song own{everyField("Own", 1)};
    const fs::path first = song("first.mp3", own, silentAudio());
    // A folder whose name ends in .mp3 passes the name check and fails when read, as does
    // "gone.mp3", which is not created.
    const fs::path folder = dir / "Folder.mp3";
    fs::create_directory(folder);
    const fs::path gone = dir / "gone.mp3";
    const fs::path full = song("full.mp3", own, silentAudio());
    const fs::path last = song("last.mp3", own, silentAudio());
    const Bytes original = readFile(full);
    // The source is loaded before the faulty file system is set up, so the load is not part of
    // what is tested.
    EXPECT_TRUE(loadFile(source).ok());
    // The first and the last file are written; "full.mp3" finds the disk full.
    tsm::test::FaultyFileSystem faulty;
    // ENOSPC is the system's error for a full disk. It meets the first write to this one path, and
    // the other files are written as usual.
    faulty.failFirstWriteTo(full, ENOSPC);

    const BatchSummary summary = WriteMarkedFields(itemsOf({first, folder, gone, full, last}),
                                                   source, controls, everyMark(), progress);

    // Without this the test could pass with "full.mp3" failing for some other reason.
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(summary.written, 2);
    // Failed files count as handled: two written and three failed make five.
    EXPECT_EQ(summary.handled, 5);
    std::vector<fs::path> failed;
    for (const BatchFailure& f : summary.failed) {
        failed.push_back(f.file);
        EXPECT_FALSE(f.reason.empty()) << f.file;
    }
    // The failures stand in the order of the list, and the message at the end names them in that
    // order.
    EXPECT_EQ(failed, (std::vector<fs::path>{folder, gone, full}));
    EXPECT_TRUE(bytesEqual(original, readFile(full)));
    for (const fs::path& f : {first, last}) EXPECT_EQ(shown(f).txtArtist[0], controls.txtArtist[0]);
    // Neither a half-written copy of "full.mp3" nor a new "gone.mp3" may be left in the folder.
    EXPECT_EQ(tsm::test::listFolder(dir.path()),
              (std::vector<std::string>{"first.mp3", "full.mp3", "last.mp3", "source.mp3"}));
    EXPECT_FALSE(sink.messages.empty()) << "the tag classes tell the user";
    EXPECT_EQ(completionText(summary, "Russian"),
              "Готово\nПапка: " + dir.path().string() +
                  "\nЗаписано файлов: 2\nНе удалось записать: 3\nFolder.mp3\ngone.mp3\nfull.mp3");
}

// Only MPEG audio is tagged: files without it are left as they were and named among the
// failures at the end, without a message for each on the way.
TEST_F(Batch, FilesWithoutMpegAudioAreLeftAsTheyWereAndNamedAmongTheFailures) {
    const std::vector<tsm::test::NamedBytes> others = tsm::test::filesWithoutMpegAudio();
    std::vector<fs::path> files;
    // The files are numbered, and the name of each case is used just for the trace.
    for (std::size_t i = 0; i < others.size(); ++i) {
        files.push_back(dir / ("other" + std::to_string(i) + ".mp3"));
        writeFile(files.back(), others[i].bytes);
    }
    // A real song comes last, so the run has to get past each of the failures to reach it.
    const fs::path last = song("last.mp3", Song{everyField("Own", 1)}, lameAudio());
    files.push_back(last);

    const BatchSummary summary = run(itemsOf(files), everyMark());

    EXPECT_EQ(summary.written, 1);
    // The count must be right before the loop below uses an index into the failures.
    ASSERT_EQ(summary.failed.size(), others.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(others[i].name);
        EXPECT_EQ(summary.failed[i].file, files[i]);
        // The whole sentence is compared, path included, because the reason is all the user gets
        // to see for such a file.
        EXPECT_EQ(summary.failed[i].reason,
                  "No MPEG audio was found in " + files[i].string() +
                      ": it is not an MP3 file. No tag was written into it; the file was not "
                      "changed.");
        EXPECT_TRUE(bytesEqual(others[i].bytes, readFile(files[i])));
    }
    EXPECT_EQ(shown(last).txtArtist[0], controls.txtArtist[0]);
    EXPECT_TRUE(sink.messages.empty());
    // The two more are the source and "last.mp3": nothing else was created.
    EXPECT_EQ(tsm::test::listFolder(dir.path()).size(), others.size() + 2);
}

TEST(CompletionText, CountsTheWrittenFilesAndNamesTheFailedOnes) {
    // Makes n failures called f1.mp3 to fn.mp3. The messages show the file name without its
    // folder.
    auto failures = [](int n) {
        std::vector<BatchFailure> out;
        for (int i = 1; i <= n; ++i)
            out.push_back({fs::path("/music") / ("f" + std::to_string(i) + ".mp3"), "why"});
        return out;
    };
    struct Row {
        const char* name;
        BatchSummary summary;
        const char* russian;
        const char* english;
    };
    // The count of written files appears when something was written, and as 0 when files failed or
    // the run was cancelled. A folder gets its line only if one is set. At most ten failed files
    // are named: of twelve, f11 and f12 become "and 2 more". The heading "Готово" is the same in
    // both languages.
    const Row rows[] = {
        {"nothing to do", {}, "Готово", "Готово"},
        {"written",
         {.written = 4, .handled = 4, .total = 4},
         "Готово\nЗаписано файлов: 4",
         "Готово\nFiles written: 4"},
        {"written into a folder named",
         {.written = 4, .handled = 4, .total = 4, .folder = "/music/Кино"},
         "Готово\nПапка: /music/Кино\nЗаписано файлов: 4",
         "Готово\nFolder: /music/Кино\nFiles written: 4"},
        {"nothing written into it",
         {.handled = 1, .total = 1, .folder = "/music/Кино"},
         "Готово\nПапка: /music/Кино",
         "Готово\nFolder: /music/Кино"},
        {"one failed",
         {.written = 1, .failed = failures(1), .handled = 2, .total = 2},
         "Готово\nЗаписано файлов: 1\nНе удалось записать: 1\nf1.mp3",
         "Готово\nFiles written: 1\nCould not write: 1\nf1.mp3"},
        {"cancelled at once",
         {.cancelled = true, .total = 3},
         "Прервано после 0 из 3\nЗаписано файлов: 0",
         "Cancelled after 0 of 3\nFiles written: 0"},
        {"twelve failed",
         {.failed = failures(12), .handled = 12, .total = 12},
         "Готово\nЗаписано файлов: 0\nНе удалось записать: 12\nf1.mp3\nf2.mp3\nf3.mp3\nf4.mp3\n"
         "f5.mp3\nf6.mp3\nf7.mp3\nf8.mp3\nf9.mp3\nf10.mp3\n…и ещё 2",
         "Готово\nFiles written: 0\nCould not write: 12\nf1.mp3\nf2.mp3\nf3.mp3\nf4.mp3\n"
         "f5.mp3\nf6.mp3\nf7.mp3\nf8.mp3\nf9.mp3\nf10.mp3\n…and 2 more"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(completionText(row.summary, "Russian"), row.russian);
        EXPECT_EQ(completionText(row.summary, "English"), row.english);
    }
}

}  // namespace
}  // namespace tsm::editor
