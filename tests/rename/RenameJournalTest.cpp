// The rename journal and its undo on real folders: a batch taken back after a restart, the plan
// on the disk before each rename, batches killed by SIGKILL at a chosen rename in a child
// process, old names another file took meanwhile (nothing replaced), a journal that cannot be
// written, the files' privacy and the bounds of the journal, damaged lines and running batches.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/FileSystem.h"
#include "rename/RenameFiles.h"
#include "rename/RenameJournal.h"
#include "settings/SettingsKeys.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::rename {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Every file below the folder by its relative path, with its bytes.
using Tree = std::map<std::string, Bytes>;
Tree treeOf(const fs::path& folder) {
    Tree out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = readFile(e.path());
    return out;
}

// Runs `body` in a child process and gives its wait status; a child still running after a
// minute is ended by its alarm.
int inChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class RenameJournalTest : public ::testing::Test {
protected:
    RenameJournalTest() {
        fs::create_directory(m_music);
        storeFieldSelection(m_settings, 1, 1);  // artist
        storeFieldSelection(m_settings, 2, 3);  // title
        m_mask = MaskModel::fromBar(FillMaskBar(m_settings, "Russian"));
    }

    fs::path put(const std::string& relative, std::string_view artist, std::string_view title,
                 std::size_t padding = 0) {
        const fs::path path = m_music / relative;
        fs::create_directories(path.parent_path());
        writeFile(path, test::Mp3Builder()
                            .id3v2(3,
                                   {test::frame3("TPE1", test::textUtf16(artist)),
                                    test::frame3("TIT2", test::textUtf16(title))},
                                   padding)
                            .mpegFrames(test::MpegSpec{}, 3)
                            .build());
        return path;
    }

    // A batch of the music folder with its subfolders, written into the journal.
    RenameSummary renameAll(bool dryRun = false) {
        RenameJob job{m_music, folderItems(m_music, false), {true, true, false}, false, nullptr};
        RenameJournal journal(m_journal, "tests");
        RenameOptions options;
        options.dryRun = dryRun;
        options.journal = &journal;
        RenameObserver quiet;
        return RenameFiles(std::span<const RenameJob>(&job, 1), options, m_mask,
                           SettingsMask(m_settings), quiet);
    }
    UndoSummary undo(const fs::path& batch, bool dryRun = false) {
        RenameObserver quiet;
        return undoBatch(batch, dryRun, quiet);
    }
    std::vector<BatchInfo> batches() const { return listBatches(m_journal); }

    test::TempDir m_dir;
    fs::path m_music = m_dir / "music";
    fs::path m_settings = m_dir / "tsm.ini";
    fs::path m_journal = m_dir / "data" / "tunesmith" / "renames";
    MaskModel m_mask;
};

TEST_F(RenameJournalTest, ABatchIsUndoneAfterARestart) {
    put("a.mp3", "Кино", "Группа крови");
    put("b.mp3", "Кино", "Звезда");
    put("Rock/c.mp3", "Nightfall", "Blue Road");
    put("d.mp3", "Кино", "Звезда", 64);            // its name is taken: the size goes in front
    put("Кино - Кукушка.mp3", "Кино", "Кукушка");  // has its name already
    const Tree before = treeOf(m_music);
    const RenameSummary summary = renameAll();
    ASSERT_EQ(summary.renamed, 4);
    ASSERT_TRUE(summary.journalFailure.empty());
    std::size_t sized = 0;  // "N КБ - Кино - Звезда.mp3" or "N байт - ..."
    for (const auto& [name, bytes] : treeOf(m_music))
        if (name.ends_with(" - Кино - Звезда.mp3") && name != "Кино - Звезда.mp3") ++sized;
    EXPECT_EQ(sized, 1u);

    // Private to the user.
    struct stat st {};
    for (const fs::path& folder : {m_journal, m_journal.parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    const std::vector<BatchInfo> list = batches();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(::stat(list[0].file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(list[0].state, BatchInfo::State::Done);
    EXPECT_EQ(list[0].renamed, 4u);
    EXPECT_EQ(list[0].program, "tests");
    EXPECT_EQ(list[0].folders, (std::vector<fs::path>{m_music / "Rock", m_music}));
    EXPECT_EQ(batchFolders(list[0]), (m_music / "Rock").string() + " (+1)");
    EXPECT_EQ(lastUndoable(list), 0u);

    // Everything read anew from the disk, as after a restart: the dry run predicts, the undo
    // gives every old name back.
    const UndoSummary predicted = undo(list[0].file, true);
    EXPECT_EQ(predicted.restored.size(), 4u);
    EXPECT_EQ(batches()[0].state, BatchInfo::State::Done);
    const UndoSummary undone = undo(list[0].file);
    EXPECT_EQ(undone.restored, predicted.restored);
    EXPECT_TRUE(undone.notRestored.empty());
    EXPECT_EQ(treeOf(m_music), before);
    EXPECT_EQ(undoCompletionText(undone, "English"), "Old names given back: 4");
    EXPECT_EQ(undoCompletionText(undone, "Russian"), "Прежние имена возвращены: 4");
    EXPECT_EQ(batches()[0].state, BatchInfo::State::Undone);
    EXPECT_EQ(batches()[0].restored, 4u);
    EXPECT_EQ(lastUndoable(batches()), std::nullopt);

    // Again: nothing is left to take back.
    const UndoSummary again = undo(list[0].file);
    EXPECT_TRUE(again.restored.empty());
    EXPECT_TRUE(again.notRestored.empty());
    EXPECT_EQ(again.alreadyBack, 4u);
    EXPECT_EQ(treeOf(m_music), before);
}

// A file system that checks, at every rename of a file, that the journal on the disk (what its
// last flush covered) holds the plan of that rename. With `threads` it takes calls from several
// threads, and its flushes take 50 ms, as a busy disk's do.
class PlanCheckingFileSystem final : public test::ForwardingFileSystem {
public:
    PlanCheckingFileSystem(fs::path journal, bool threads)
        : m_journal(std::move(journal)), m_threads(threads) {}

    bool allowsThreads() const override { return m_threads; }
    Result<Handle> createExclusive(const Path& p) override {
        auto made = ForwardingFileSystem::createExclusive(p);
        std::lock_guard lock(m_mutex);
        if (made.ok() && p.parent_path() == m_journal) m_handle = *made;
        return made;
    }
    Result<void> sync(Handle f) override { return flushed(f, ForwardingFileSystem::sync(f)); }
    Result<void> syncData(Handle f) override {
        return flushed(f, ForwardingFileSystem::syncData(f));
    }
    Result<void> renameNoReplace(const Path& from, const Path& to) override {
        {
            std::lock_guard lock(m_mutex);
            const std::string flushed(m_flushed.begin(), m_flushed.end());
            if (flushed.find(from.string() + "\t") == std::string::npos)
                unplanned.push_back(from.string());
            ++renames;
        }
        return ForwardingFileSystem::renameNoReplace(from, to);
    }

    std::vector<std::string> unplanned;
    int renames = 0;

private:
    Result<void> flushed(Handle f, Result<void> synced) {
        if (m_threads) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(m_mutex);
        if (f == m_handle)
            m_flushed = test::readFile(fs::read_symlink("/proc/self/fd/" + std::to_string(f)));
        return synced;
    }

    std::mutex m_mutex;
    fs::path m_journal;
    bool m_threads;
    Handle m_handle = -1;
    Bytes m_flushed;
};

TEST_F(RenameJournalTest, EveryRenameIsPlannedOnTheDiskBeforeItIsMade) {
    for (int i = 0; i < 30; ++i) put("f" + std::to_string(i) + ".mp3", "Кино", std::to_string(i));
    put("sub/x.mp3", "Кино", "x");
    const Tree before = treeOf(m_music);
    // The plan written first, or on a thread of its own while the files are composed.
    for (const bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "on a thread" : "first");
        {
            PlanCheckingFileSystem checking(m_journal, threads);
            const RenameSummary summary = renameAll();
            EXPECT_EQ(summary.renamed, 31);
            EXPECT_EQ(checking.renames, 31);
            EXPECT_TRUE(checking.unplanned.empty()) << checking.unplanned.front();
        }
        EXPECT_TRUE(undo(batches()[0].file).notRestored.empty());
        EXPECT_EQ(treeOf(m_music), before);
    }
}

TEST_F(RenameJournalTest, ABatchKilledAtAnyRenameIsUndoneAsFarAsItWent) {
    put("a.mp3", "Кино", "Группа крови");
    put("b.mp3", "Кино", "Группа крови", 64);  // the size in front
    put("Sub/c.mp3", "Nightfall", "Blue Road");
    put("Sub/d.mp3", "Nightfall", "Rain");
    put("e.mp3", "Кино", "Звезда");
    const Tree before = treeOf(m_music);
    // The renames tried: Sub/c.mp3, Sub/d.mp3, a.mp3, b.mp3 (its name taken), b.mp3 with its
    // size, e.mp3; by each kill, the files renamed before it.
    const std::map<int, std::size_t> kills = {{1, 0}, {2, 1}, {4, 3}, {5, 3}, {6, 4}};
    for (const auto& [killedAt, renamed] : kills) {
        SCOPED_TRACE("killed at rename " + std::to_string(killedAt));
        const int status = inChild([&, nth = killedAt] {
            test::FaultyFileSystem faulty;
            faulty.crashAt(test::Op::Rename, nth);
            (void)renameAll();
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        // The renames before the kill were made.
        EXPECT_EQ(treeOf(m_music) == before, killedAt == 1);
        const std::vector<BatchInfo> list = batches();
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].state, BatchInfo::State::CutOff);
        EXPECT_EQ(batchStateText(list[0], "Russian"), "прервано");
        EXPECT_EQ(list[0].planned, 5u);
        const UndoSummary undone = undo(list[0].file);
        EXPECT_EQ(undone.restored.size(), renamed);
        EXPECT_TRUE(undone.notRestored.empty());
        EXPECT_EQ(treeOf(m_music), before);
    }
}

TEST_F(RenameJournalTest, UndoReplacesNothingAndNamesWhatItCannotRestore) {
    // With the title alone as the mask: "b.mp3" takes the name "a.mp3" left, so the undo must
    // give "a.mp3" back to its first file only after the second has left it.
    storeFieldSelection(m_settings, 1, 3);
    storeFieldSelection(m_settings, 2, 0);
    m_mask = MaskModel::fromBar(FillMaskBar(m_settings, "Russian"));
    put("a.mp3", "", "x");
    put("b.mp3", "", "a");
    put("c.mp3", "", "Кукушка");
    put("d.mp3", "", "Звезда");
    const Tree before = treeOf(m_music);
    ASSERT_EQ(renameAll().renamed, 4);
    ASSERT_TRUE(fs::exists(m_music / "a.mp3"));  // now b.mp3's

    // Meanwhile another file takes c.mp3's old name and d.mp3's file goes elsewhere.
    writeFile(m_music / "c.mp3", std::string("another file"));
    fs::rename(m_music / "Звезда.mp3", m_music / "moved.mp3");
    const UndoSummary undone = undo(batches()[0].file);
    EXPECT_EQ(undone.restored,
              (std::vector<std::pair<fs::path, fs::path>>{{m_music / "a.mp3", m_music / "b.mp3"},
                                                          {m_music / "x.mp3", m_music / "a.mp3"}}));
    ASSERT_EQ(undone.notRestored.size(), 2u);
    EXPECT_EQ(undone.notRestored[0].file, m_music / "Звезда.mp3");
    EXPECT_EQ(undone.notRestored[0].why, NotRestored::Why::Moved);
    EXPECT_EQ(undone.notRestored[1].file, m_music / "Кукушка.mp3");
    EXPECT_EQ(undone.notRestored[1].why, NotRestored::Why::OldNameTaken);
    EXPECT_EQ(treeOf(m_music)["c.mp3"], test::bytesOf("another file"));
    EXPECT_EQ(treeOf(m_music)["Кукушка.mp3"], before.at("c.mp3"));
    EXPECT_EQ(treeOf(m_music)["moved.mp3"], before.at("d.mp3"));
    EXPECT_EQ(treeOf(m_music)["a.mp3"], before.at("a.mp3"));
    EXPECT_EQ(treeOf(m_music)["b.mp3"], before.at("b.mp3"));
    const std::string text = undoCompletionText(undone, "English");
    EXPECT_NE(text.find("Not given back: 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Кукушка.mp3: another file has the old name now"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Звезда.mp3: the file no longer has the name the rename gave it"),
              std::string::npos)
        << text;
    EXPECT_EQ(batches()[0].notRestored, 2u);
}

TEST_F(RenameJournalTest, AJournalThatCannotBeWrittenStopsTheBatchBeforeItsRenames) {
    put("a.mp3", "Кино", "Звезда");
    const Tree before = treeOf(m_music);
    {
        SCOPED_TRACE("no folder can be made");
        fs::create_directories(m_journal.parent_path().parent_path());
        writeFile(m_journal.parent_path(), std::string("a file"));
        const RenameSummary summary = renameAll();
        EXPECT_EQ(summary.renamed, 0);
        EXPECT_FALSE(summary.journalFailure.empty());
        EXPECT_NE(completionText(summary, "English").find("the rename journal could not be"),
                  std::string::npos);
        EXPECT_EQ(treeOf(m_music), before);
        fs::remove(m_journal.parent_path());
    }
    {
        SCOPED_TRACE("the flush of the plan fails");
        test::FaultyFileSystem faulty;
        faulty.failAt(test::Op::Sync, 1, EIO);
        const RenameSummary summary = renameAll();
        EXPECT_EQ(summary.renamed, 0);
        EXPECT_NE(summary.journalFailure.find("Input/output error"), std::string::npos)
            << summary.journalFailure;
        EXPECT_EQ(treeOf(m_music), before);
        EXPECT_TRUE(batches().empty());  // nothing left behind
    }
    // A dry run writes nothing; a batch that renames nothing leaves no file.
    EXPECT_EQ(renameAll(true).renamed, 1);
    EXPECT_TRUE(fs::is_empty(m_journal));
    fs::rename(m_music / "a.mp3", m_music / "Кино - Звезда.mp3");
    EXPECT_EQ(renameAll().unchanged, 1);
    EXPECT_TRUE(fs::is_empty(m_journal));
}

TEST_F(RenameJournalTest, TheJournalKeepsTheLastTwentyBatchesWithinItsSize) {
    put("a.mp3", "Кино", "Звезда");
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(renameAll().renamed, 1);
        ASSERT_TRUE(undo(batches()[0].file).notRestored.empty());
    }
    EXPECT_EQ(batches().size(), kKeptBatches);

    // Old batches that take more room than the journal keeps go, the newest ones staying.
    fs::remove_all(m_journal);
    fs::create_directories(m_journal);
    for (const char* name : {"rename-0000000000000000001-1.log", "rename-0000000000000000002-1.log",
                             "rename-0000000000000000003-1.log"}) {
        writeFile(m_journal / name, std::string("tunesmith-renames"));
        fs::resize_file(m_journal / name, 40u << 20);  // sparse
    }
    ASSERT_EQ(renameAll().renamed, 1);
    EXPECT_FALSE(fs::exists(m_journal / "rename-0000000000000000001-1.log"));
    EXPECT_FALSE(fs::exists(m_journal / "rename-0000000000000000002-1.log"));
    EXPECT_TRUE(fs::exists(m_journal / "rename-0000000000000000003-1.log"));
    EXPECT_EQ(batches().size(), 1u);  // the one of 40 MiB reads as no batch
}

TEST_F(RenameJournalTest, ARunningBatchIsNotUndoneAndDamagedLinesAreLeftOut) {
    const fs::path a = put("a.mp3", "Кино", "Звезда");
    const fs::path b = put("b.mp3", "Кино", "Кукушка");
    fs::path file;
    {
        RenameJournal journal(m_journal, "tests");
        const std::vector<RenameJournal::Intent> intents = {{a.native()}, {b.native()}};
        ASSERT_EQ(journal.plan(intents).value(), 0u);
        fs::rename(a, m_music / "Кино - Звезда.mp3");
        journal.renamed(0, m_music / "Кино - Звезда.mp3");
        file = journal.file();
        ASSERT_EQ(batches().size(), 1u);
        EXPECT_EQ(batches()[0].state, BatchInfo::State::Running);
        EXPECT_EQ(lastUndoable(batches()), std::nullopt);
        EXPECT_NE(undo(file).failure.find("still going on"), std::string::npos);
        EXPECT_TRUE(fs::exists(m_music / "Кино - Звезда.mp3"));
    }
    EXPECT_EQ(batches()[0].state, BatchInfo::State::Done);
    EXPECT_EQ(batches()[0].renamed, 1u);

    // A line garbled, one far too long and one cut short at the end are left out; the rest still
    // reads.
    std::string text;
    {
        const Bytes bytes = readFile(file);
        text.assign(bytes.begin(), bytes.end());
    }
    const std::size_t done = text.find("\nD\t");
    ASSERT_NE(done, std::string::npos);
    text[done + 3] = '7';
    writeFile(file, text + std::string(200'000, 'x') + "\n" + "P\t5\t0\t0\t" +
                        (m_music / "b.mp3").string());
    EXPECT_EQ(batches()[0].renamed, 0u);
    EXPECT_EQ(batches()[0].planned, 2u);
    // The batch ended: planned renames without their record are not looked for.
    EXPECT_TRUE(undo(file).restored.empty());

    writeFile(m_journal / "rename-0000000000000000009-1.log", std::string("no journal\n"));
    EXPECT_EQ(batches().size(), 1u);
}

}  // namespace
}  // namespace tsm::rename
