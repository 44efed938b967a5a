// Several files in the editor at once, without a widget: what the boxes show of values shared and
// values that differ, what an edit of some boxes gives, and that edit written into every file,
// each keeping every field not touched as it had it, byte for byte, read back by mutagen.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "editor/SelectionEdit.h"
#include "metadata/Id3v2Format.h"
#include "metadata/TagFile.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using namespace tsm::editor::test;

// The ID3v2 frames of a file by identifier.
std::map<std::string, Bytes> framesOf(const fs::path& file) {
    std::map<std::string, Bytes> out;
    if (auto tag = id3v2::parseTags(readFile(file)))
        for (const id3v2::Frame& f : tag->frames) out[f.id] = f.data;
    return out;
}

Bytes recordOf(const fs::path& file) {
    const Bytes bytes = readFile(file);
    return Bytes(bytes.end() - 128, bytes.end());
}

class Selection : public ::testing::Test {
protected:
    void TearDown() override { setCurrentTagFile({}); }

    // Three songs that share artist, album, year and genres and differ in the rest.
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            EditorControls c = everyField("Song" + std::to_string(i), i);
            c.txtArtist = {"Кино", "Kino"};
            c.txtAlbum = {"Группа крови", "Gruppa krovi"};
            c.txtYear = {"1988", "1988"};
            c.cboGenre = {18, 18};
            c.txtComposer = "Виктор Цой";
            own.push_back(c);
            files.push_back(dir / ("song" + std::to_string(i) + ".mp3"));
            writeSong(files.back(), Song{c}, silentAudio());
        }
    }

    BatchSummary write(const FileEdit& edit) {
        ProgressObserver quiet;
        return WriteFieldValues(batchItems(files), {edit}, quiet);
    }
    EditorControls shown(const fs::path& file) { return loadedControls(file); }

    tsm::test::TempDir dir;
    tsm::test::RecordingSink sink;
    std::vector<EditorControls> own;
    std::vector<fs::path> files;
};

TEST_F(Selection, TheBoxesShowWhatTheFilesShareAndTheMarkerElsewhere) {
    for (const auto& [language, marker] :
         {std::pair{"Russian", "(разные)"}, std::pair{"English", "(different)"}}) {
        SCOPED_TRACE(language);
        const SelectedFiles s = loadSelection(files, language);
        EXPECT_EQ(s.files, files);
        EXPECT_EQ(s.shown.txtArtist, (std::array<std::string, 2>{"Кино", "Kino"}));
        EXPECT_EQ(s.shown.txtYear[0], "1988");
        EXPECT_EQ(s.shown.cboGenre, (std::array<int, 2>{18, 18}));
        EXPECT_EQ(s.shown.txtComposer, "Виктор Цой");
        EXPECT_EQ(s.shown.txtTitle, (std::array<std::string, 2>{marker, marker}));
        EXPECT_EQ(s.shown.txtTrack[0], marker);
        EXPECT_EQ(s.shown.txtText, marker);
        EXPECT_EQ(s.shown.txtAlbumArtist, marker);
        EXPECT_EQ(s.tags, (TagStates{true, true}));
        EXPECT_FALSE(selectionChanged(s, s.shown, s.tags));
    }
    EXPECT_TRUE(currentTagFile().empty());

    // Genres and tags that differ: the genre list's marker entry, the box partly ticked.
    EditorControls bare = own[0];
    bare.chkid1 = false;
    bare.cboGenre[0] = 5;
    writeSong(files[2], Song{bare}, silentAudio());
    const SelectedFiles s = loadSelection(files, "English");
    EXPECT_EQ(s.shown.cboGenre[0], kGenresDiffer);
    EXPECT_EQ(s.tags, (TagStates{true, std::nullopt}));
    EXPECT_EQ(s.shown.txtArtist[1], "(different)");  // one file has no ID3v1 artist
}

TEST_F(Selection, AnEditHoldsOnlyTheBoxesChanged) {
    const SelectedFiles s = loadSelection(files, "English");
    EditorControls now = s.shown;
    now.txtArtist[0] = "Алиса";
    now.txtTitle[1] = "Same title";  // from the marker to one value
    now.cboGenre[1] = 0;
    now.txtDisc = "";  // cleared in every file
    const FileEdit edit = selectionEdit(s, now, {true, false});
    const FieldValues& f = edit.values;
    EXPECT_EQ(f.artist[0], "Алиса");
    EXPECT_EQ(f.artist[1], std::nullopt);
    EXPECT_EQ(f.title[0], std::nullopt);
    EXPECT_EQ(f.title[1], "Same title");
    EXPECT_EQ(f.genre[1], 0);
    EXPECT_EQ(f.genre[0], std::nullopt);
    EXPECT_EQ(f.disc, "");
    EXPECT_EQ(f.album[0], std::nullopt);
    EXPECT_EQ(f.lyrics, std::nullopt);
    EXPECT_EQ(edit.tags, (std::array<TagWrite, 2>{TagWrite::Keep, TagWrite::Remove}));
    EXPECT_TRUE(selectionChanged(s, now, {true, true}));
    // A partly ticked box left so, or set back to what it showed, changes nothing.
    SelectedFiles mixed = s;
    mixed.tags[1] = std::nullopt;
    EXPECT_FALSE(selectionChanged(mixed, mixed.shown, mixed.tags));
    EXPECT_EQ(selectionEdit(mixed, mixed.shown, {true, true}).tags[1], TagWrite::Write);
}

// The fields changed go into every file; each keeps every other field as it had it, frame for
// frame and the ID3v1 record's bytes but those of the field changed.
TEST_F(Selection, EveryFileGetsTheChangesAndKeepsTheRestByteForByte) {
    TSM_NEEDS_PEERS();
    std::vector<std::map<std::string, Bytes>> before;
    std::vector<Bytes> recordsBefore;
    for (const fs::path& f : files) {
        before.push_back(framesOf(f));
        recordsBefore.push_back(recordOf(f));
    }
    const SelectedFiles s = loadSelection(files, "Russian");
    EditorControls now = s.shown;
    now.txtArtist[0] = "Алиса";
    now.txtAlbumArtist = "Сборник";
    now.txtComment[1] = "New";
    const BatchSummary summary = write(selectionEdit(s, now, s.tags));
    EXPECT_EQ(summary.written, 3);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(completionText(summary, "English"),
              "Готово\nFolder: " + dir.path().string() + "\nFiles written: 3");

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EditorControls want = own[i];
        want.txtArtist[0] = "Алиса";
        want.txtAlbumArtist = "Сборник";
        want.txtComment[1] = "New";
        expectSameFields(fieldsOf(want), fieldsOf(shown(files[i])));
        const auto after = framesOf(files[i]);
        for (const auto& [id, payload] : before[i]) {
            SCOPED_TRACE(id);
            if (id == "TPE1" || id == "TPE2") continue;
            ASSERT_TRUE(after.count(id));
            EXPECT_TRUE(bytesEqual(after.at(id), payload));
        }
        // The record: every byte but those of its comment (offsets 97 to 124).
        const Bytes record = recordOf(files[i]);
        EXPECT_TRUE(bytesEqual(ByteView(record).first(97), ByteView(recordsBefore[i]).first(97)));
        EXPECT_TRUE(bytesEqual(ByteView(record).last(3), ByteView(recordsBefore[i]).last(3)));
        const json view = mutagenView(files[i]);
        EXPECT_EQ(peerText(view, "id3v2", "TPE1"), "Алиса");
        EXPECT_EQ(peerText(view, "id3v2", "TPE2"), "Сборник");
        EXPECT_EQ(peerText(view, "id3v2", "TIT2"), own[i].txtTitle[0]);
        EXPECT_EQ(peerText(view, "id3v1", "COMM"), "New");
    }
    EXPECT_TRUE(sink.messages.empty());
}

// A tag removed from every file, and one added to the files that lacked it.
TEST_F(Selection, TagBoxesChangedRemoveOrAddTheTagInEveryFile) {
    EditorControls bare = own[2];
    bare.chkid1 = false;
    writeSong(files[2], Song{bare}, silentAudio());
    SelectedFiles s = loadSelection(files, "English");
    ASSERT_EQ(s.tags, (TagStates{true, std::nullopt}));
    EXPECT_EQ(write(selectionEdit(s, s.shown, {true, true})).written, 3);
    for (const fs::path& f : files) EXPECT_TRUE(shown(f).chkid1) << f;
    EXPECT_EQ(shown(files[2]).txtArtist[1], "");  // the record added, with nothing in it

    s = loadSelection(files, "English");
    EXPECT_EQ(write(selectionEdit(s, s.shown, {false, true})).written, 3);
    for (const fs::path& f : files) {
        EXPECT_FALSE(shown(f).chkid2) << f;
        EXPECT_TRUE(shown(f).chkid1) << f;
    }
}

}  // namespace
}  // namespace tsm::editor
