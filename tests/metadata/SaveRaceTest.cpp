// Saves while a second process writes the same file: a second save of ours, mutagen changing the
// tag in place, a program renaming, moving or removing the file. Each race is widened on
// purpose to a window in which the other writer surely acts, and run many times; whatever the
// order, no change is lost silently: both saves of ours land, and a file that another program
// changed meanwhile is left as that program made it, with our save named as failed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/FileSystem.h"
#include "metadata/SaveStages.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/ChildProcess.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace sfs = std::filesystem;
using Path = std::filesystem::path;

Bytes songFile(std::size_t padding) {
    return Mp3Builder()
        .id3v2(3, {frame3("TIT2", text0("Old title")), frame3("TPE1", text0("Old artist"))},
               padding)
        .mpegFrames(MpegSpec{}, 8)
        .id3v1(V1{.title = "Old title"})
        .build();
}

struct Tags {
    std::string title, artist;
};
Tags tagsOf(const Path& file) {
    clsID3v2 v2;
    EXPECT_TRUE(v2.set_FileName(file).ok());
    Tags t{v2.tTitle(), v2.tArtist()};
    (void)clsID3v2().set_FileName("");
    return t;
}

// Reads the file and saves it with one field changed, as the batch tag write and tunesmith-cli
// tag do: in a batch, the read the first step of the save. `between` runs between the read and
// the save. True when the save said it succeeded.
bool saveField(const Path& file, bool title, const std::string& value,
               const std::function<void()>& between = {}) {
    save::Batch batch;
    clsID3v2 r;
    if (!r.set_FileName(file).ok()) return false;
    if (between) between();
    clsID3v2 w;
    w.set_tTitle(title ? value : r.tTitle());
    w.set_tArtist(title ? r.tArtist() : value);
    const bool stage1 = w.Save().ok();
    clsID3v1 v;
    v.set_FileName(file);
    const bool stage2 = v.Save().ok();
    batch.finish();
    const bool held = batch.takeFailures().empty();
    (void)clsID3v2().set_FileName("");
    return stage1 && stage2 && held;
}

// Waits, a millisecond at a time, until the path exists: how the two sides of a race meet.
bool waitFor(const Path& path, std::chrono::milliseconds most = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    while (!sfs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Starts a child that saves the file with a new title in a batch and holds the save between its
// read and its change: it makes `held` once the save is held, and waits for `go` to commit it.
// It reports how many saves failed and how many messages said why.
bool startHeldSave(Child& child, const Path& file, const std::string& title, const Path& held,
                   const Path& go) {
    return child.start([=](const Report& report) {
        RecordingSink sink;
        save::Batch batch;
        clsID3v2 r;
        if (!r.set_FileName(file).ok()) return 3;
        clsID3v2 w;
        w.set_tTitle(title);
        w.set_tArtist(r.tArtist());
        if (!w.Save().ok() || !clsID3v1().Save().ok()) return 4;
        writeFile(held, "");
        if (!waitFor(go)) return 5;
        batch.finish();
        report.send(std::to_string(batch.takeFailures().size()));
        report.send(std::to_string(sink.messages.size()));
        return 0;
    });
}

// Lets the child of startHeldSave commit its save, which the file changed meanwhile must fail.
void expectTheHeldSaveNamedAsFailed(Child& child, const Path& go) {
    writeFile(go, "");
    const ChildResult r = child.wait();
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0], "1") << "our save named as failed";
    EXPECT_EQ(r.values[1], "1") << "and said why";
}

// Two saves of ours of one file at once, each changing its own field: the first holds the file
// between its read and its change for a few milliseconds, in which the second reads it. Both
// changes land, every time.
TEST(Races, TwoOfOurSavesOfOneFileAtOnceKeepBothChanges) {
    TempDir dir;
    const Path file = dir / "song.mp3";
    constexpr int kRounds = 40;
    int bothKept = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        writeFile(file, songFile(round % 2 ? 400 : 10));  // in place, or through a copy
        const Path read = dir / "first has read";
        sfs::remove(read);
        const std::string title = "Title " + std::to_string(round);
        const std::string artist = "Artist " + std::to_string(round);
        Child first, second;
        ASSERT_TRUE(first.start([&](const Report&) {
            RecordingSink sink;
            return saveField(file, true, title,
                             [&] {
                                 writeFile(read, "");
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             })
                       ? 0
                       : 1;
        }));
        ASSERT_TRUE(second.start([&](const Report&) {
            RecordingSink sink;
            if (!waitFor(read)) return 3;
            return saveField(file, false, artist) ? 0 : 1;
        }));
        const ChildResult a = first.wait(), b = second.wait();
        EXPECT_EQ(a.exitCode, 0);
        EXPECT_EQ(b.exitCode, 0);
        const Tags now = tagsOf(file);
        EXPECT_EQ(now.title, title);
        EXPECT_EQ(now.artist, artist);
        bothKept += now.title == title && now.artist == artist;
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"first has read", "song.mp3"}));
    }
    EXPECT_EQ(bothKept, kRounds);
}

// mutagen changes the tag while our save of the file is held by its batch, after our read and
// before our change: the change in place checks the file just before it writes, finds it changed,
// and leaves it as mutagen made it, naming it as failed.
TEST(Races, AFileThatMutagenChangedBeforeOurWriteIsLeftAsMutagenMadeIt) {
    if (!haveCommand("/usr/bin/python3") ||
        runCommand("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0)
        GTEST_SKIP() << "mutagen is not installed (Debian: python3-mutagen)";
    TempDir dir;
    const Path file = dir / "song.mp3";
    const Path held = dir / "held", go = dir / "go";
    const std::string mutagen =
        "/usr/bin/python3 -c 'import sys, mutagen.id3 as m; t = m.ID3(sys.argv[1]); "
        "t.add(m.TXXX(encoding=3, desc=\"by mutagen\", text=[sys.argv[2]])); "
        "t.save(v2_version=3)' " +
        shellQuote(file.string()) + " ";
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        writeFile(file, songFile(400));
        sfs::remove(held);
        sfs::remove(go);
        Child ours;
        ASSERT_TRUE(startHeldSave(ours, file, "Ours", held, go));
        ASSERT_TRUE(waitFor(held));
        ASSERT_EQ(runCommand(mutagen + std::to_string(round)), 0);
        expectTheHeldSaveNamedAsFailed(ours, go);
        std::string out;
        ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import sys, mutagen.id3 as m; "
                             "print(m.ID3(sys.argv[1])[\"TXXX:by mutagen\"].text[0], "
                             "m.ID3(sys.argv[1])[\"TIT2\"].text[0])' " +
                                 shellQuote(file.string()),
                             &out),
                  0);
        EXPECT_EQ(out, std::to_string(round) + " Old title\n");
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"go", "held", "song.mp3"}));
    }
}

// The last step of a save through a copy finds another file at the name (renamed over it by
// another program), or none (the file moved away or removed): it never puts the copy there, so
// that the other program's file stays, and a moved file does not reappear under its old name.
TEST(Races, ACopyNeverReplacesAFileOtherThanTheOneItCopied) {
    enum class Other { RenamedOver, Moved, Removed };
    TempDir dir;
    const Path file = dir / "song.mp3", moved = dir / "moved.mp3", other = dir / "other.mp3";
    const Path held = dir / "held", go = dir / "go";
    const Bytes theirs = songFile(0);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const Other what = static_cast<Other>(round % 3);
        SCOPED_TRACE(round);
        const Bytes original = songFile(10);  // no room: the save goes through a copy
        writeFile(file, original);
        for (const Path& p : {held, go, moved}) sfs::remove(p);
        Child ours;
        ASSERT_TRUE(startHeldSave(ours, file, std::string(300, 'T'), held, go));
        ASSERT_TRUE(waitFor(held));
        switch (what) {
            case Other::RenamedOver:
                writeFile(other, theirs);
                sfs::rename(other, file);
                break;
            case Other::Moved:
                sfs::rename(file, moved);
                break;
            case Other::Removed:
                sfs::remove(file);
                break;
        }
        expectTheHeldSaveNamedAsFailed(ours, go);
        std::vector<std::string> expected = {"go", "held"};
        if (what == Other::RenamedOver) {
            EXPECT_TRUE(bytesEqual(theirs, readFile(file)));
            expected.push_back("song.mp3");
        } else if (what == Other::Moved) {
            EXPECT_TRUE(bytesEqual(original, readFile(moved)));
            expected.push_back("moved.mp3");
        }
        EXPECT_EQ(listFolder(dir.path()), expected) << "no copy left, nothing back at the name";
    }
}

}  // namespace
}  // namespace tsm::test
