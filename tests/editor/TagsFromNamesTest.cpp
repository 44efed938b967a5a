// Tags from file names on real folders of files: the plan shown first, the values written into
// the tags chosen and read back by the editor and by mutagen, every other field as each file had
// it, names that do not split left alone, and track numbers with and without their zero.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "editor/TagsFromNames.h"
#include "metadata/Id3v2Format.h"
#include "metadata/TagFile.h"
#include "support/Mp3Builder.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using namespace tsm::editor::test;
using rename::Field;

// The ID3v2 frames of a file by identifier (the payload of the last of each).
std::map<std::string, Bytes> framesOf(const fs::path& file) {
    std::map<std::string, Bytes> out;
    const Bytes bytes = readFile(file);
    if (auto tag = id3v2::parseTags(bytes))
        for (const id3v2::Frame& f : tag->frames) out[f.id] = f.data;
    return out;
}

class FromNames : public ::testing::Test {
protected:
    void TearDown() override { setCurrentTagFile({}); }

    fs::path song(const std::string& name, const EditorControls& values) {
        const fs::path file = dir / name;
        writeSong(file, Song{values}, silentAudio());
        return file;
    }
    std::vector<BatchItem> itemsOf(const std::vector<fs::path>& files) { return batchItems(files); }
    EditorControls shown(const fs::path& file) { return loadedControls(file); }
    BatchSummary write(const NamesPlan& plan) {
        ProgressObserver quiet;
        return WriteFieldValues(plan.items(), plan.edits(), quiet);
    }

    tsm::test::TempDir dir;
    tsm::test::RecordingSink sink;
    const rename::NameMask mask{{Field::Track, Field::Artist, Field::Title}, " - "};
};

TEST_F(FromNames, ThePlanShowsEachFileWithItsValuesOrWhyNot) {
    const std::vector<BatchItem> items = {
        {dir / "03 - Кино - Звезда.mp3", "03 - Кино - Звезда.mp3"},
        {dir / "cover.jpg", "cover.jpg"},
        {dir / "Кино - Пачка сигарет.MP3", "Кино - Пачка сигарет.MP3"},
        {dir / "Просто песня.mp3", "Просто песня.mp3"},
    };
    const NamesPlan plan = planTagsFromNames(items, mask, NameTags{true, false});
    ASSERT_EQ(plan.files.size(), 3u);  // the picture is no MP3 file
    EXPECT_EQ(plan.splitCount(), 2);
    EXPECT_EQ(plan.heads("Russian"),
              (std::vector<std::string>{"Файл", "№ трека", "Исполнитель", "Песня"}));
    EXPECT_EQ(plan.heads("English"),
              (std::vector<std::string>{"File", "Track", "Artist", "Title"}));
    EXPECT_EQ(plan.row(plan.files[0], "English"),
              (std::vector<std::string>{"03 - Кино - Звезда.mp3", "3", "Кино", "Звезда"}));
    EXPECT_EQ(plan.row(plan.files[1], "English"),
              (std::vector<std::string>{"Кино - Пачка сигарет.MP3", "", "Кино", "Пачка сигарет"}));
    EXPECT_EQ(plan.row(plan.files[2], "English")[1],
              "too few parts in the name (1 parts of the name, 3 fields of the mask)");
    EXPECT_EQ(plan.row(plan.files[2], "Russian")[1],
              "в имени не хватает частей (частей имени: 1, полей маски: 3)");
    EXPECT_EQ(planText(plan, "Russian"),
              "Записать значения из имён в теги ID3v2 файлов: 2?\nИмена, которые не делятся по "
              "маске, остаются как есть: 1");
    EXPECT_EQ(planText(plan, "English"),
              "Write the values of the names into the ID3v2 tags of 2 files?\nNames that do not "
              "split by the mask are left as they are: 1");
    EXPECT_EQ(plan.items().size(), 2u);
}

// The values of the names go into both tags; every other field, the picture and the frames the
// editor does not show stay as each file had them, frame for frame; a name that does not split
// leaves its file as it was.
TEST_F(FromNames, TheValuesGoIntoBothTagsAndEverythingElseStays) {
    TSM_NEEDS_PEERS();
    EditorControls own = everyField("Own", 1);  // track "1/12" and 2
    Song withPicture{own};
    withPicture.picture = pictureBytes(true, 3000);
    withPicture.extraFrames = {tsm::test::frame3("TXXX", userTextPayload("MOOD", "calm"))};
    const fs::path first = dir / "01 - Кино - Звезда по имени Солнце.mp3";
    writeSong(first, withPicture, silentAudio());
    const fs::path second = song("Агата Кристи - Как на войне.mp3", own);
    const fs::path unsplit = song("Без разделителей.mp3", own);
    const Bytes unsplitBefore = readFile(unsplit);
    const auto framesBefore = framesOf(first);

    const NamesPlan plan =
        planTagsFromNames(itemsOf({first, second, unsplit}), mask, NameTags{true, true});
    const BatchSummary summary = write(plan);
    EXPECT_EQ(summary.written, 2);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(summary.folder, dir.path());
    EXPECT_EQ(
        namesCompletionText(summary, plan, "English"),
        "Готово\nFolder: " + dir.path().string() + "\nFiles written: 2\nNot split by the mask: 1");

    // The first: its track "1/12" is track 01 of the name and stays; artist and title change.
    EditorControls want = own;
    want.txtArtist = {"Кино", "Кино"};
    want.txtTitle = {"Звезда по имени Солнце", "Звезда по имени Солнце"};
    want.txtTrack[1] = "1";
    expectSameFields(fieldsOf(want), fieldsOf(shown(first)));
    const auto framesAfter = framesOf(first);
    for (const auto& [id, payload] : framesBefore) {
        SCOPED_TRACE(id);
        if (id == "TPE1" || id == "TIT2") continue;
        ASSERT_TRUE(framesAfter.count(id));
        EXPECT_TRUE(bytesEqual(framesAfter.at(id), payload));
    }
    const json view = mutagenView(first);
    EXPECT_EQ(peerText(view, "id3v2", "TPE1"), "Кино");
    EXPECT_EQ(peerText(view, "id3v2", "TIT2"), "Звезда по имени Солнце");
    EXPECT_EQ(peerText(view, "id3v2", "TRCK"), "1/12");
    EXPECT_EQ(peerText(view, "id3v1", "TRCK"), "1");

    // The second: no track in its name, so both tags keep their tracks.
    want = own;
    want.txtArtist = {"Агата Кристи", "Агата Кристи"};
    want.txtTitle = {"Как на войне", "Как на войне"};
    expectSameFields(fieldsOf(want), fieldsOf(shown(second)));

    EXPECT_TRUE(bytesEqual(readFile(unsplit), unsplitBefore));
    EXPECT_TRUE(sink.messages.empty());
}

// Only the tags chosen take the values: the other is left as the file had it, or absent.
TEST_F(FromNames, OnlyTheTagsChosenTakeTheValues) {
    struct Row {
        const char* name;
        NameTags tags;
        bool hadV1;
    };
    const Row rows[] = {
        {"ID3v2 only, the record kept", {true, false}, true},
        {"ID3v2 only, no record made", {true, false}, false},
        {"ID3v1 only", {false, true}, true},
        {"ID3v1 only, a record made", {false, true}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EditorControls own = everyField("Own", 2);
        own.chkid1 = r.hadV1;
        if (!r.hadV1)
            own.txtArtist[1] = own.txtTitle[1] = own.txtAlbum[1] = own.txtYear[1] =
                own.txtTrack[1] = own.txtComment[1] = "";
        if (!r.hadV1) own.cboGenre[1] = 0;
        const fs::path file = song("05 - Кино - Звезда.mp3", own);
        const auto framesBefore = framesOf(file);
        const Bytes before = readFile(file);

        EXPECT_EQ(write(planTagsFromNames(itemsOf({file}), mask, r.tags)).written, 1);

        const EditorControls now = shown(file);
        if (r.tags.v2) {
            EXPECT_EQ(now.txtArtist[0], "Кино");
            EXPECT_EQ(now.txtTrack[0], "5");
        } else {
            EXPECT_EQ(now.txtArtist[0], own.txtArtist[0]);
            const auto framesAfter = framesOf(file);
            for (const auto& [id, payload] : framesBefore) {
                SCOPED_TRACE(id);
                ASSERT_TRUE(framesAfter.count(id));
                EXPECT_TRUE(bytesEqual(framesAfter.at(id), payload));
            }
        }
        if (r.tags.v1) {
            EXPECT_TRUE(now.chkid1);
            EXPECT_EQ(now.txtArtist[1], "Кино");
            EXPECT_EQ(now.txtTrack[1], "5");
        } else if (r.hadV1) {
            EXPECT_TRUE(bytesEqual(ByteView(readFile(file)).last(128), ByteView(before).last(128)));
        } else {
            EXPECT_FALSE(now.chkid1);
        }
        fs::remove(file);
    }
}

// A file without tags gets the tags chosen, with the name's values alone.
TEST_F(FromNames, AFileWithoutTagsGetsThem) {
    EditorControls none;
    const fs::path file = song("7 - Nightfall - Blue Road.mp3", none);
    EXPECT_EQ(write(planTagsFromNames(itemsOf({file}), mask, NameTags{true, true})).written, 1);
    EditorControls want;
    want.chkid2 = want.chkid1 = true;
    want.txtArtist = {"Nightfall", "Nightfall"};
    want.txtTitle = {"Blue Road", "Blue Road"};
    want.txtTrack = {"7", "7"};
    expectSameFields(fieldsOf(want), fieldsOf(shown(file)));
}

}  // namespace
}  // namespace tsm::editor
