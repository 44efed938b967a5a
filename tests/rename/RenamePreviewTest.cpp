// The preview of a rename, the dry run of the engine, against the rename that follows it on the
// same folders: a table of folders with names of their own, names taken (the size in front, or
// both taken), subfolders, a tag that cannot be read, a name cut to the file system's limit, a
// path too long for the system, only the selected files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "rename/RenamePreview.h"
#include "settings/SettingsKeys.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
using Kind = PreviewRow::Kind;

// Every file below the folder with its bytes, by its path.
std::map<fs::path, Bytes> filesBelow(const fs::path& folder) {
    std::map<fs::path, Bytes> out;
    // Keys are full paths, so they compare directly with the from and to of the preview's rows.
    // Reading only regular files also keeps the fifos made below out: opening one for reading
    // would block with no writer.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[e.path()] = test::readFile(e.path());
    return out;
}

// The artist is fixed, so the title alone decides the composed name. Padding changes only the
// file's size: two songs with the same title and padding are byte for byte equal and get the same
// sized name too.
Bytes song(std::string_view title, std::size_t padding = 0) {
    return test::Mp3Builder()
        .id3v2(3,
               {test::frame3("TPE1", test::textUtf16("Кино")),
                test::frame3("TIT2", test::textUtf16(title))},
               padding)
        .mpegFrames(test::MpegSpec{}, 3)
        .build();
}

class RenamePreviewTest : public ::testing::Test {
protected:
    // The fields must be stored before the mask is built, because FillMaskBar works from that
    // settings file. The composed names then read "Кино - Звезда.mp3".
    RenamePreviewTest() {
        storeFieldSelection(m_settings, 1, 1);  // artist
        storeFieldSelection(m_settings, 2, 3);  // title
        m_mask = MaskModel::fromBar(FillMaskBar(m_settings, "English"));
    }

    // Preview and rename both go through here and differ only in dryRun and the observer, so a
    // difference in their results comes from the engine. No journal is set.
    RenameSummary run(const RenameJob& job, bool dryRun, RenameObserver& observer) {
        RenameOptions options;
        options.dryRun = dryRun;
        return RenameFiles(std::span<const RenameJob>(&job, 1), options, m_mask,
                           SettingsMask(m_settings), observer);
    }

    test::TempDir m_dir;
    // Initialised from m_dir, so it has to stay declared after it.
    fs::path m_settings = m_dir / "tsm.ini";
    MaskModel m_mask;
};

TEST_F(RenamePreviewTest, ThePreviewShowsWhatTheRenameThenDoes) {
    std::string longTitle;
    // Each letter takes two bytes in UTF-8, so the title has 300 bytes, more than the 255 a file
    // name may usually have on Linux.
    for (int i = 0; i < 150; ++i) longTitle += "я";
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool subfolders = false;
        std::set<std::string> selected;  // empty: every file of the folder
        // A multiset, so each kind has to occur the right number of times, in whatever order the
        // rows come.
        std::multiset<Kind> kinds;
        std::string reason = {};  // the words of a file skipped, when given
    };
    const auto put = [](const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        test::writeFile(path, bytes);
    };
    const std::vector<Row> rows = {
        {"names of their own",
         [&](const fs::path& f) {
             put(f / "a.mp3", song("Звезда"));
             put(f / "b.mp3", song("Кукушка"));
             put(f / "Кино - Пачка сигарет.mp3", song("Пачка сигарет"));
         },
         false,
         {},
         {Kind::Renamed, Kind::Renamed, Kind::Stays}},
        {"names taken: the size in front, or both taken",
         [&](const fs::path& f) {
             // 1.mp3 takes "Кино - Звезда.mp3", so 2.mp3 gets its size in front. 3.mp3 is as large
             // as 2.mp3, finds both names taken and is skipped. 4.mp3 wants a name its holder
             // gives up only later, so it is sized as well.
             put(f / "1.mp3", song("Звезда"));
             put(f / "2.mp3", song("Звезда", 3000));
             put(f / "3.mp3", song("Звезда", 3000));
             put(f / "4.mp3", song("Кукушка"));
             put(f / "Кино - Кукушка.mp3", song("Группа крови"));  // renamed after 4.mp3
         },
         false,
         {},
         {Kind::Renamed, Kind::Sized, Kind::Skipped, Kind::Sized, Kind::Renamed}},
        {"subfolders first, names taken across them",
         [&](const fs::path& f) {
             // The same composed name in A, A/B and the top folder is no clash, as names are taken
             // per folder; only A/2.mp3 needs its size. Five files are made but four kinds
             // expected: the one in .hidden gets no row.
             put(f / "A" / "1.mp3", song("Звезда"));
             put(f / "A" / "2.mp3", song("Звезда", 2000));
             put(f / "A" / "B" / "1.mp3", song("Звезда"));
             put(f / ".hidden" / "1.mp3", song("Звезда"));
             put(f / "1.mp3", song("Звезда"));
         },
         true,
         {},
         {Kind::Renamed, Kind::Sized, Kind::Renamed, Kind::Renamed}},
        {"a tag that cannot be read, a name cut, a path too long",
         [&](const fs::path& f) {
             // Made here because mkfifo, unlike put, creates no parent folders.
             fs::create_directories(f);
             ASSERT_EQ(::mkfifo((f / "fifo.mp3").c_str(), 0600), 0);
             put(f / "long.mp3", song(longTitle));
             // Each step adds 201 bytes, so the folder's path ends between 3850 and 4050 bytes.
             // With "/x.mp3" it stays below Linux's limit of 4096 and the file can be made, but a
             // new name of about 255 bytes goes past it, so the rename fails.
             fs::path deep = f;
             while (deep.native().size() < 3850) deep /= std::string(200, 'd');
             put(deep / "x.mp3", song(longTitle));
         },
         true,
         {},
         {Kind::Skipped, Kind::Skipped, Kind::Renamed},
         "the rename failed: "},
        {"only the selected files",
         [&](const fs::path& f) {
             // a.mp3 and c.mp3 compose the same name. As a.mp3 is not selected it leaves that name
             // free, so c.mp3 counts as Renamed and not Sized.
             put(f / "a.mp3", song("Звезда"));
             put(f / "b.mp3", song("Кукушка"));
             put(f / "c.mp3", song("Звезда"));
         },
         false,
         {"b.mp3", "c.mp3"},
         {Kind::Renamed, Kind::Renamed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = m_dir / row.name;
        row.make(folder);
        RenameJob job{folder,
                      folderItems(folder, false),
                      {row.selected.empty(), row.subfolders, false},
                      false,
                      nullptr};
        // In rows without a selection no item gets marked; the first flag of the job, set when the
        // selection is empty, takes in the whole folder instead.
        for (ListItem& item : job.items) item.selected = row.selected.count(item.text) > 0;

        RenameObserver quiet;
        PreviewRecorder recorder(quiet);
        const RenamePreview preview =
            previewOf(folder, run(job, true, recorder), recorder, "English");
        std::multiset<Kind> kinds;
        for (const PreviewRow& r : preview.rows) kinds.insert(r.kind);
        EXPECT_EQ(kinds, row.kinds);

        // Read after the dry run: had that moved a file, the row's old path would be missing here
        // and the extract below would come back empty.
        const std::map<fs::path, Bytes> before = filesBelow(folder);
        std::map<fs::path, Bytes> predicted = before;
        for (const PreviewRow& r : preview.rows) {
            if (r.kind != Kind::Renamed && r.kind != Kind::Sized) continue;
            // The rows are replayed in order on the map, each entry keeping its bytes under a new
            // key. If the new name were still held, insert would add nothing and the comparison
            // with the real folder would fail.
            auto moved = predicted.extract(r.from);
            ASSERT_FALSE(moved.empty()) << r.from;
            moved.key() = r.to;
            predicted.insert(std::move(moved));
        }
        RenameObserver alsoQuiet;
        // The very job of the dry run is used again, with its items as listed before any rename.
        const RenameSummary real = run(job, false, alsoQuiet);
        EXPECT_EQ(filesBelow(folder), predicted);
        std::vector<std::pair<fs::path, fs::path>> shown;
        for (const PreviewRow& r : preview.rows)
            if (r.kind == Kind::Renamed || r.kind == Kind::Sized) shown.emplace_back(r.from, r.to);
        // Compares the order of the renames too, not just the pairs.
        EXPECT_EQ(real.renames, shown);
        EXPECT_EQ(preview.renamed, real.renamed);
        EXPECT_EQ(preview.unchanged, real.unchanged);
        EXPECT_EQ(preview.skipped, static_cast<int>(real.skipped.size()));
        // One row whose reason starts with the expected words is enough; a table row without such
        // words passes from the start.
        bool toldWhy = row.reason.empty();
        for (const PreviewRow& r : preview.rows) {
            toldWhy = toldWhy || r.reason.starts_with(row.reason);
            // Holds both ways: a skipped file must have a reason, and a row of another kind must
            // have none.
            EXPECT_EQ(r.kind == Kind::Skipped, !r.reason.empty()) << r.from;
            if (r.kind == Kind::Stays || r.kind == Kind::Skipped) {
                EXPECT_EQ(r.to, r.from);
            }
        }
        EXPECT_TRUE(toldWhy) << row.reason;
    }
}

TEST_F(RenamePreviewTest, EachSkippedFileTellsWhy) {
    const fs::path folder = m_dir / "music";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "a fifo.mp3").c_str(), 0600), 0);
    test::writeFile(folder / "b.mp3", song("Звезда"));
    test::writeFile(folder / "c.mp3", song("Звезда"));
    test::writeFile(folder / "Кино - Звезда.mp3", song("Звезда"));  // stays, and takes the name
    // Worked out before the run from b.mp3's size. c.mp3 has the same bytes, so this is its second
    // choice as well, and b.mp3 gets it first.
    const std::string sized =
        listSizeText(fs::file_size(folder / "b.mp3")) + " - Кино - Звезда.mp3";
    RenameJob job{folder, folderItems(folder, false), {}, false, nullptr};
    RenameObserver quiet;
    PreviewRecorder recorder(quiet);
    const RenamePreview preview = previewOf(folder, run(job, true, recorder), recorder, "English");
    // An assertion that ends the test, since the rows are read by index below. They come in the
    // order of the names, the fifo first and the Cyrillic name last.
    ASSERT_EQ(preview.rows.size(), 4u);
    EXPECT_EQ(preview.rows[0].kind, Kind::Skipped);
    EXPECT_TRUE(preview.rows[0].reason.starts_with("the name could not be composed: "))
        << preview.rows[0].reason;
    EXPECT_EQ(preview.rows[1].kind, Kind::Sized);
    EXPECT_EQ(preview.rows[1].to, folder / sized);
    EXPECT_EQ(preview.rows[2].kind, Kind::Skipped);
    EXPECT_EQ(preview.rows[2].reason,
              "the new name and the one with the file's size are both taken");
    EXPECT_EQ(preview.rows[3].kind, Kind::Stays);
    EXPECT_EQ(preview.folder, folder);
}

}  // namespace
}  // namespace tsm::rename
