// Saves that fail or are killed at every step, disks that fill up, files the user may not read
// or write, links and odd names, and damaged or odd files. Whatever happens, the file afterwards
// is the old one or the new one, whole, and a save that did not happen says why.

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/FileSystem.h"
#include "base/Messages.h"
#include "base/Numeric.h"
#include "metadata/Id3v2Format.h"
#include "metadata/MPEGHeader.h"
#include "metadata/SaveCommit.h"
#include "metadata/SaveJournal.h"
#include "metadata/SaveStages.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestClock.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace sfs = std::filesystem;
using Path = std::filesystem::path;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// A child's exit code: the mechanism it needs is not available here; its first value says why.
constexpr int kUnavailable = 77;

const std::string kAccessDenied1 = "Не удалось звписать тег в файл ";
const std::string kAccessDenied2 = " !\r\nВозможно, файл используется другим приложением.";

// ---- Files built in code

Bytes jpeg(std::size_t size, std::uint8_t seed) {
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0};
    for (std::size_t i = b.size(); i < size; ++i)
        b.push_back(static_cast<std::uint8_t>(seed + i * 31));
    return b;
}

Bytes apic(ByteView picture) {
    Bytes p{0};
    append(p, "image/jpeg");
    p.insert(p.end(), {0, 3, 0});
    append(p, picture);
    return frame3("APIC", p);
}

Bytes audio(int frames = 12) {
    return Mp3Builder().mpegFrames(MpegSpec{}, frames).build();
}

const V1 kOldV1{.title = "Old title", .artist = "Old artist", .track = 3, .genre = 17};

// A file as our users have them: a 2.3 tag with a frame we do not know, audio, an ID3v1 record.
// With room, the tag's padding takes the new tag of a save, which then goes in place.
Bytes taggedFile(bool withPicture = false, int audioFrames = 12, std::size_t padding = 40,
                 bool withV1 = true) {
    std::vector<Bytes> frames = {frame3("TIT2", text0("Old title")),
                                 frame3("TPE1", textUtf16("Старый исполнитель")),
                                 frame3("TXXX", text0(std::string_view("mood\0calm", 9)))};
    if (withPicture) frames.push_back(apic(jpeg(3000, 1)));
    Mp3Builder file;
    file.id3v2(3, frames, padding).raw(audio(audioFrames));
    if (withV1) file.id3v1(kOldV1);
    return file.build();
}

// The bytes between the ID3v2 tag and the ID3v1 record.
Bytes audioOf(ByteView file) {
    std::size_t from = 0;
    if (auto h = id3v2::parseHeader(file.first(std::min<std::size_t>(10, file.size()))))
        from = std::min<std::size_t>(file.size(), id3v2::kHeaderSize + h->size);
    std::size_t to = file.size();
    if (to - from >= clsID3v1::kRecordSize && startsWith(file.subspan(to - 128), "TAG")) to -= 128;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
                 file.begin() + static_cast<std::ptrdiff_t>(to));
}

// ---- The save as the program does it

struct Edit {
    std::string title = "Новое название";
    std::string artist = "New artist";
    std::string comment = "Saved by the test";
    int genre = 18;  // a genre-list position
    bool keepTags = true;
    Path picture;
};

struct SaveOutcome {
    bool read = false;  // set_FileName succeeded
    bool hadV2 = false;
    bool hadV1 = false;
    bool stage1 = false;
    bool stage2 = false;
    bool saved() const { return stage1 && stage2; }
};

// Reads the file, then writes both tags through fresh objects, which act on the current tag file.
// `beforeSave` runs once the new values are set, just before the save touches a file;
// `beforeStage2` between the two stages.
SaveOutcome saveFile(const Path& file, const Edit& edit = {},
                     const std::function<void()>& beforeSave = {},
                     const std::function<void()>& beforeStage2 = {}) {
    SaveOutcome out;
    clsID3v2 v2;
    out.read = v2.set_FileName(file).ok();
    out.hadV2 = v2.HasID3V2f();
    clsID3v1 v1;
    v1.set_FileName(file);
    out.hadV1 = v1.HasID3V1f();

    clsID3v2 s2;
    s2.set_tTitle(edit.title);
    s2.set_tArtist(edit.artist);
    s2.set_cComment(edit.comment);
    s2.set_tGenreUser("");
    s2.set_nGenreStandart(edit.genre);
    if (!edit.picture.empty()) {
        auto picture = s2.set_PictureIN(edit.picture);
        EXPECT_TRUE(picture.ok()) << (picture.ok() ? "" : picture.error().description);
    }
    if (beforeSave) beforeSave();
    out.stage1 = (edit.keepTags ? s2.Save() : s2.SaveWithoutTag()).ok();
    if (beforeStage2) beforeStage2();

    clsID3v1 s1;
    s1.set_sTitle(edit.title);
    s1.set_sArtist(edit.artist);
    s1.set_sComment(edit.comment);
    s1.set_sGenre(edit.genre);
    out.stage2 = (edit.keepTags ? s1.Save() : s1.SaveWithoutTag()).ok();
    return out;
}

struct Tags {
    bool read = false;
    bool hasV2 = false;
    bool hasV1 = false;
    std::string title, artist, comment, v1Title;
};

Tags readTags(const Path& file) {
    Tags t;
    clsID3v2 v2;
    t.read = v2.set_FileName(file).ok();
    t.hasV2 = v2.HasID3V2f();
    t.title = v2.tTitle();
    t.artist = v2.tArtist();
    t.comment = v2.cComment();
    clsID3v1 v1;
    v1.set_FileName(file);
    t.hasV1 = v1.HasID3V1f();
    t.v1Title = std::string(trimBlanks(v1.sTitle()));
    return t;
}

// The file holds the edit's values in both tags, followed by (or around) `expectedAudio`.
void expectSaved(const Path& file, const Edit& edit, ByteView expectedAudio) {
    const Tags t = readTags(file);
    EXPECT_TRUE(t.read);
    EXPECT_TRUE(t.hasV2);
    EXPECT_TRUE(t.hasV1);
    EXPECT_EQ(t.title, edit.title);
    EXPECT_EQ(t.artist, edit.artist);
    EXPECT_EQ(t.comment, edit.comment);
    EXPECT_EQ(t.v1Title, edit.title);
    EXPECT_TRUE(bytesEqual(expectedAudio, audioOf(readFile(file))));
}

// ---- Child processes

int unavailable(const Report& report, const std::string& why) {
    report.send(why);
    return kUnavailable;
}

std::string errnoText(const std::string& what) {
    return what + ": " + tsm::systemMessage(errno);
}

void sendOutcome(const Report& report, const SaveOutcome& o, const RecordingSink& sink) {
    for (bool flag : {o.read, o.hadV2, o.hadV1, o.stage1, o.stage2}) report.sendFlag(flag);
    report.send(std::to_string(sink.messages.size()));
    for (const Message& m : sink.messages) {
        report.send(m.textRussian);
        report.send(m.textEnglish);
        report.send(m.title);
        report.sendFlag(m.icon == MessageIcon::Critical);
    }
}

struct ChildSave {
    SaveOutcome outcome;
    std::vector<Message> messages;
    std::vector<std::string> more;  // what the child sent after the outcome
};

std::optional<ChildSave> parseOutcome(const std::vector<std::string>& v) {
    if (v.size() < 6) return std::nullopt;
    ChildSave s;
    s.outcome = {v[0] == "1", v[1] == "1", v[2] == "1", v[3] == "1", v[4] == "1"};
    const std::size_t count = std::stoul(v[5]);
    std::size_t at = 6;
    for (std::size_t i = 0; i < count; ++i, at += 4) {
        if (at + 4 > v.size()) return std::nullopt;
        s.messages.push_back({v[at], v[at + 1], v[at + 2],
                              v[at + 3] == "1" ? MessageIcon::Critical : MessageIcon::None});
    }
    s.more.assign(v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return s;
}

// In a child: root ignores permissions, so become the unprivileged user; anyone else stays.
int dropPrivileges(const Report& report, const Path& mustReach) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
        return unavailable(report, errnoText("dropping root privileges"));
    if (::access(mustReach.c_str(), X_OK) != 0)
        return unavailable(report,
                           errnoText("the unprivileged user cannot reach " + mustReach.string()));
    return 0;
}

// Folders the unprivileged user must pass through: the test's folder, whatever the umask.
void openToOthers(const TempDir& dir) {
    sfs::permissions(dir.path(), sfs::perms::owner_all | sfs::perms::group_read |
                                     sfs::perms::group_exec | sfs::perms::others_read |
                                     sfs::perms::others_exec);
}

// Gives a path to the unprivileged user when the tests run as root.
void giveToNobody(const Path& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNogroup), 0) << path;
    }
}

struct stat statOf(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << tsm::systemMessage(errno);
    return st;
}

// ---- A failure or a kill walked over every step of a save

constexpr std::array kWalkedOps = {Op::Open,   Op::Create, Op::Read,  Op::Write, Op::Sync,
                                   Op::Rename, Op::Remove, Op::Close, Op::Mode};

// A kill at one call of a walk, or in the middle of one write (a power cut).
struct Kill {
    Op op;
    int nth;
    bool torn;
    std::string name() const {
        return std::string(torn ? "torn " : "killed at ") + opName(op) + " #" + std::to_string(nth);
    }
    void arm(FaultyFileSystem& fs) const {
        if (torn)
            fs.crashInWrite(nth);
        else
            fs.crashAt(op, nth);
    }
};

// Every call of a run that made `counts` calls of each kind, then every write torn.
std::vector<Kill> killsFor(const std::map<Op, int>& counts) {
    std::vector<Kill> kills;
    for (Op op : kWalkedOps)
        for (int n = 1; n <= counts.at(op); ++n) kills.push_back({op, n, false});
    for (int n = 1; n <= counts.at(Op::Write); ++n) kills.push_back({Op::Write, n, true});
    return kills;
}

struct Scenario {
    const char* name;
    bool keepTags;
    bool withPicture;        // the file has a picture and the save replaces it
    bool inPlace = false;    // the tag has room for the new one: the save changes the file itself
    bool withV1 = true;      // without a record, the save appends one
    bool namedCopy = false;  // the file system makes no file without a name: the copy has one
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class SaveWalk : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        m_original = taggedFile(GetParam().withPicture, 12, GetParam().inPlace ? 8192 : 40,
                                GetParam().withV1);
        m_edit.keepTags = GetParam().keepTags;
        if (GetParam().withPicture) {
            m_edit.picture = m_dir / "cover.jpg";
            writeFile(m_edit.picture, jpeg(5000, 2));
        }
        writeFile(m_file, m_original);
        m_folder = listFolder(m_dir.path());
        m_fs.withoutUnnamedFiles(GetParam().namedCopy);

        // A save that nothing disturbs: what it writes, and how many calls of each kind it makes.
        ASSERT_TRUE(saveFile(m_file, m_edit, [this] { m_fs.reset(); }).saved());
        for (Op op : kWalkedOps) m_counts[op] = m_fs.count(op);
        m_new = readFile(m_file);
        ASSERT_NE(m_new, m_original);
        ASSERT_TRUE(m_sink.messages.empty());
        ASSERT_EQ(listFolder(m_dir.path()), m_folder);
        // Nothing to walk would make the walks pass for nothing. A save in place writes its
        // journal, flushes it and the folder, changes the file and flushes it, and removes the
        // journal; a copy is created, flushed, named where it was made without a name, exchanged
        // with the file, and the old file removed.
        const bool inPlace = GetParam().inPlace;
        ASSERT_EQ(m_counts[Op::Create], 1);
        if (inPlace) {
            ASSERT_EQ(m_counts[Op::Rename], 0);
        } else {
            ASSERT_GE(m_counts[Op::Rename], 1);
            ASSERT_LE(m_counts[Op::Rename], 2);
        }
        ASSERT_EQ(m_counts[Op::Mode], inPlace ? 0 : 1);
        ASSERT_EQ(m_counts[Op::Remove], 1);
        ASSERT_GE(m_counts[Op::Write], inPlace ? 3 : 2);
        ASSERT_GE(m_counts[Op::Sync], inPlace ? 3 : 2);
        if (inPlace) {
            ASSERT_EQ(m_new.size(), m_original.size() + (GetParam().withV1 ? 0 : 128));
        }
        ASSERT_GE(m_counts[Op::Read], 1);
        ASSERT_GE(m_counts[Op::Close], inPlace ? 2 : 3);
        ASSERT_GE(m_counts[Op::Open], 2);
    }

    // After a save that failed at a call of kind `op`: the new file when the save said it
    // succeeded, else the old one, and a message whenever the old one is left.
    void expectOldOrNew(Op op, bool saved) {
        SCOPED_TRACE(opName(op));
        const Bytes now = readFile(m_file);
        if (saved) {
            EXPECT_TRUE(bytesEqual(m_new, now)) << "the save said it succeeded";
        } else {
            EXPECT_TRUE(bytesEqual(m_original, now)) << "the save said it failed";
        }
        EXPECT_LE(m_sink.messages.size(), 1u) << "one failure, one message";
        if (now == m_original) {
            ASSERT_EQ(m_sink.messages.size(), 1u) << "a lost save must say why";
        }
    }

    // The next save works, and the files left beside the file (`left` is the folder's listing,
    // `leftovers` their bytes) are neither written through nor touched; then they are removed.
    void expectNextSaveLeavesThemAlone(const std::string& title,
                                       const std::vector<std::string>& left,
                                       const std::map<std::string, Bytes>& leftovers) {
        m_sink.clear();
        m_fs.reset();
        Edit next = m_edit;
        next.title = title;
        ASSERT_TRUE(saveFile(m_file, next).saved());
        EXPECT_TRUE(m_sink.messages.empty());
        if (next.keepTags) expectSaved(m_file, next, audio());
        EXPECT_EQ(listFolder(m_dir.path()), left);
        for (const auto& [name, bytes] : leftovers) {
            EXPECT_TRUE(bytesEqual(bytes, readFile(m_dir / name))) << name;
            sfs::remove(m_dir / name);
        }
    }

    TempDir m_dir;
    FaultyFileSystem m_fs;
    RecordingSink m_sink;
    Path m_file = m_dir / "song.mp3";
    Bytes m_original, m_new;
    Edit m_edit;
    std::vector<std::string> m_folder;
    std::map<Op, int> m_counts;
};

TEST_P(SaveWalk, AFailureAtAnyStepLeavesTheOldFileOrTheNewOne) {
    for (Op op : kWalkedOps) {
        for (int n = 1; n <= m_counts[op]; ++n) {
            SCOPED_TRACE(std::string("failing ") + opName(op) + " #" + std::to_string(n));
            writeFile(m_file, m_original);
            m_sink.clear();
            const SaveOutcome outcome = saveFile(m_file, m_edit, [&] { m_fs.failAt(op, n, EIO); });
            ASSERT_TRUE(m_fs.fired());
            expectOldOrNew(op, outcome.saved());
            if (op == Op::Remove) {
                // The journal of a save that succeeded, or the old file its copy replaced, could
                // not be removed: the next look at the folder drops it and leaves the file as
                // saved.
                EXPECT_TRUE(outcome.saved());
                EXPECT_TRUE(journal::recoverFolder(m_dir.path()).empty());
                EXPECT_TRUE(bytesEqual(m_new, readFile(m_file)));
            }
            if (readFile(m_file) == m_original) {
                EXPECT_FALSE(outcome.saved());
                EXPECT_NE(m_sink.messages[0].textRussian.find("injected"), std::string::npos)
                    << m_sink.messages[0].textRussian;
                EXPECT_EQ(m_sink.messages[0].title, kProgramTitle);
            }
            EXPECT_EQ(listFolder(m_dir.path()), m_folder) << "no temporary file may remain";
        }
    }
}

// The same over every call in the order the save makes them, whatever its kind: the looks at
// files and folders (info, exists, listings) too, which the walks by kind leave out.
TEST_P(SaveWalk, AFailureAtAnyCallInItsOrderLeavesTheOldFileOrTheNewOne) {
    int calls = 0;
    for (int kind = 0; kind < static_cast<int>(Op::Count); ++kind)
        calls += m_fs.count(static_cast<Op>(kind));
    ASSERT_GT(calls, m_counts[Op::Write] + m_counts[Op::Sync]);
    for (int n = 1; n <= calls; ++n) {
        writeFile(m_file, m_original);
        m_sink.clear();
        const SaveOutcome outcome = saveFile(m_file, m_edit, [&] { m_fs.failAtCall(n, EIO); });
        ASSERT_TRUE(m_fs.fired());
        const std::string call = m_fs.firedCall().value_or("");
        SCOPED_TRACE("failing call #" + std::to_string(n) + ", " + call);
        expectOldOrNew(call.starts_with("rename") ? Op::Rename : Op::Open, outcome.saved());
        if (readFile(m_file) == m_original) {
            EXPECT_FALSE(outcome.saved());
        }
        (void)journal::recoverFolder(m_dir.path());
        EXPECT_EQ(listFolder(m_dir.path()), m_folder) << "no temporary file may remain";
    }
}

TEST_P(SaveWalk, ADiskThatFillsUpAtAnyStepLeavesTheFileUntouched) {
    const std::string noSpace = tsm::systemMessage(ENOSPC);
    for (Op op : {Op::Create, Op::Write, Op::Sync, Op::Close}) {
        for (int n = 1; n <= m_counts[op]; ++n) {
            SCOPED_TRACE(std::string("no space at ") + opName(op) + " #" + std::to_string(n));
            writeFile(m_file, m_original);
            m_sink.clear();
            const SaveOutcome outcome =
                saveFile(m_file, m_edit, [&] { m_fs.failAt(op, n, ENOSPC); });
            expectOldOrNew(op, outcome.saved());
            if (readFile(m_file) == m_original) {
                EXPECT_NE(m_sink.messages[0].textRussian.find(noSpace), std::string::npos)
                    << m_sink.messages[0].textRussian;
            }
            EXPECT_EQ(listFolder(m_dir.path()), m_folder);
        }
    }
}

// A copy that cannot be deleted after the first failure stays behind (nothing else can be done
// with it), and the next save neither writes through it nor touches it.
TEST_P(SaveWalk, ACopyThatCannotBeDeletedAfterAFailureIsLeftAloneByTheNextSave) {
    for (Op op : kWalkedOps) {
        if (op == Op::Remove) continue;
        for (int n = 1; n <= m_counts[op]; ++n) {
            SCOPED_TRACE(std::string("failing ") + opName(op) + " #" + std::to_string(n) +
                         " and the clean-up");
            writeFile(m_file, m_original);
            m_sink.clear();
            const SaveOutcome outcome = saveFile(m_file, m_edit, [&] {
                m_fs.failAt(op, n, EIO);
                m_fs.alsoFailAt(Op::Remove, 1, EIO);
            });
            expectOldOrNew(op, outcome.saved());
            const std::vector<std::string> left = listFolder(m_dir.path());
            std::map<std::string, Bytes> leftovers;
            for (const std::string& name : left)
                if (std::find(m_folder.begin(), m_folder.end(), name) == m_folder.end())
                    leftovers[name] = readFile(m_dir / name);
            EXPECT_LE(leftovers.size(), m_fs.count(Op::Remove) > 0 ? 1u : 0u);

            expectNextSaveLeavesThemAlone("The next save", left, leftovers);
        }
    }
}

// A kill leaves no chance to delete the copy, but the next look at the folder removes it; a save
// in place killed half-way leaves its journal, and the next look at the folder puts the file back
// as it was. Besides every call, the walk tears each write in half (a power cut).
TEST_P(SaveWalk, AProcessKilledAtAnyStepLeavesTheOldFileOrTheNewOne) {
    for (const Kill& kill : killsFor(m_counts)) {
        SCOPED_TRACE(kill.name());
        writeFile(m_file, m_original);
        const ChildResult child = runChild([&](const Report&) {
            (void)saveFile(m_file, m_edit, [&] { kill.arm(m_fs); });
            return 3;  // the step was never reached
        });
        ASSERT_EQ(child.signal, SIGKILL) << "exit code " << child.exitCode;
        const journal::Recovery recovery = journal::recoverFolder(m_dir.path());
        const Bytes now = readFile(m_file);
        EXPECT_TRUE(now == m_original || now == m_new)
            << "neither the old file nor the new one: " << bytesEqual(m_new, now).message();
        EXPECT_TRUE(recovery.changed.empty());
        if (!recovery.restored.empty()) {
            EXPECT_EQ(recovery.restored, std::vector<Path>{m_file});
            EXPECT_TRUE(bytesEqual(m_original, now));
        }

        // The look at the folder removed a copy the kill left.
        EXPECT_EQ(listFolder(m_dir.path()), m_folder);
        expectNextSaveLeavesThemAlone("After the kill", m_folder, {});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveWalk,
    ::testing::Values(Scenario{"BothTagsKept", true, false},
                      Scenario{"BothTagsRemoved", false, false},
                      Scenario{"WithPicture", true, true}, Scenario{"InPlace", true, false, true},
                      Scenario{"InPlaceWithPicture", true, true, true},
                      Scenario{"InPlaceAppendingTheRecord", true, false, true, false},
                      Scenario{"ThroughANamedCopy", true, false, false, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Saves in one batch

// Four files of two folders saved in one batch, as the batch tag write does: three go in place
// (one of them gains its ID3v1 record, one carries a picture, one lies in the other folder) and
// are held, journalled and flushed together; the fourth has no room and goes through a copy at
// once. Whatever fails or kills the run, each file is its old self or its new one, and what the
// batch said is true.
struct BatchSetup {
    const char* name;
    // Groups of two saves, the first committed on the batch's threads while the batch goes on.
    bool threads = false;
    // Eight files more in place, flushed by one flush of their file system (a flush that fails
    // makes each be flushed on its own).
    bool flushedTogether = false;
};

void PrintTo(const BatchSetup& setup, std::ostream* os) {
    *os << setup.name;
}

class BatchWalk : public ::testing::TestWithParam<BatchSetup> {
protected:
    void SetUp() override {
        m_originals = {taggedFile(false, 12, 8192), taggedFile(true, 12, 8192, false),
                       taggedFile(false, 14, 8192), taggedFile(false, 12, 40)};
        if (GetParam().flushedTogether)
            for (int i = 0; i < 8; ++i) m_originals.push_back(taggedFile(false, 10 + i, 8192));
        m_fs.allowThreads(GetParam().threads);
        if (GetParam().threads) m_fs.setOpenFilesLimit(256 + 6 * 2);
        m_fs.flushTogether(GetParam().flushedTogether);
        sfs::create_directory(m_dir / "Other");
        for (std::size_t i = 0; i < m_originals.size(); ++i) {
            m_files.push_back(m_dir / (i == 2 ? "Other" : "") /
                              ("song " + std::to_string(i + 1) + ".mp3"));
            writeFile(m_files[i], m_originals[i]);
        }
        m_folder = listing();
        const std::vector<bool> said = saveAll([this] { m_fs.reset(); });
        for (Op op : kWalkedOps) m_counts[op] = m_fs.count(op);
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            EXPECT_TRUE(said[i]) << m_files[i];
            m_new.push_back(readFile(m_files[i]));
            ASSERT_NE(m_new[i], m_originals[i]);
        }
        ASSERT_TRUE(m_sink.messages.empty());
        ASSERT_EQ(listing(), m_folder);
        // A journal for each folder's saves in place, one copy, which takes its file's place
        // (the old file removed).
        ASSERT_EQ(m_counts[Op::Create], 3);
        ASSERT_GE(m_counts[Op::Rename], 1);
        ASSERT_EQ(m_counts[Op::Remove], 3);
    }

    // Both folders' entries, those of the other folder after "Other/".
    std::vector<std::string> listing() const {
        std::vector<std::string> names = listFolder(m_dir.path());
        for (const std::string& name : listFolder(m_dir / "Other"))
            names.push_back("Other/" + name);
        return names;
    }

    Edit editOf(std::size_t i) const {
        Edit edit;
        edit.title = "Batch title " + std::to_string(i + 1);
        if (i == kCopied) edit.comment = std::string(300, 'c');  // more than its tag's room
        return edit;
    }

    // Saves every file in one batch; whether each save said it succeeded. `arm` runs first.
    std::vector<bool> saveAll(const std::function<void()>& arm) {
        std::vector<bool> said;
        save::Batch batch;
        if (arm) arm();
        for (std::size_t i = 0; i < m_files.size(); ++i)
            said.push_back(saveFile(m_files[i], editOf(i)).saved());
        batch.finish();
        for (const save::Batch::Failure& f : batch.takeFailures()) {
            EXPECT_TRUE(f.error.reported);
            for (std::size_t i = 0; i < m_files.size(); ++i)
                if (m_files[i] == f.file) said[i] = false;
        }
        return said;
    }

    void expectOldOrNew(const std::vector<bool>& said) {
        bool lost = false;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            SCOPED_TRACE(m_files[i].filename().string());
            const Bytes now = readFile(m_files[i]);
            if (said[i]) {
                EXPECT_TRUE(bytesEqual(m_new[i], now)) << "the save said it succeeded";
            } else if (i == kCopied && now == m_new[i]) {
                // The copy took the file's place, but the folder could not be flushed after.
            } else {
                EXPECT_TRUE(bytesEqual(m_originals[i], now)) << "the save said it failed";
                lost = true;
            }
        }
        if (lost) {
            EXPECT_FALSE(m_sink.messages.empty()) << "a lost save must say why";
        }
    }

    // The next batch saves every file, and the journal of the last one is gone.
    void expectNextBatchSavesAll() {
        m_sink.clear();
        m_fs.reset();
        const std::vector<bool> said = saveAll({});
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            EXPECT_TRUE(said[i]);
            EXPECT_TRUE(bytesEqual(m_new[i], readFile(m_files[i]))) << m_files[i];
        }
        EXPECT_TRUE(m_sink.messages.empty());
    }

    static constexpr std::size_t kCopied = 3;  // the file saved through a copy
    TempDir m_dir;
    FaultyFileSystem m_fs;
    RecordingSink m_sink;
    std::vector<Path> m_files;
    std::vector<Bytes> m_originals, m_new;
    std::vector<std::string> m_folder;
    std::map<Op, int> m_counts;
};

TEST_P(BatchWalk, AFailureAtAnyStepLeavesEachFileOldOrNewAsTheBatchSaid) {
    for (Op op : kWalkedOps) {
        for (int n = 1; n <= m_counts[op]; ++n) {
            SCOPED_TRACE(std::string("failing ") + opName(op) + " #" + std::to_string(n));
            for (std::size_t i = 0; i < m_files.size(); ++i) writeFile(m_files[i], m_originals[i]);
            m_sink.clear();
            const std::vector<bool> said = saveAll([&] { m_fs.failAt(op, n, EIO); });
            ASSERT_TRUE(m_fs.fired());
            expectOldOrNew(said);
            // Only a journal that could not be removed stays, and the next look drops it.
            const journal::Recovery recovery = journal::recoverFolder(m_dir.path());
            EXPECT_TRUE(recovery.empty());
            EXPECT_TRUE(journal::recoverFolder(m_dir / "Other").empty());
            EXPECT_EQ(listing(), m_folder) << "nothing may remain";
            expectOldOrNew(said);
        }
    }
}

TEST_P(BatchWalk, AProcessKilledAtAnyStepLeavesEachFileOldOrNew) {
    for (const Kill& kill : killsFor(m_counts)) {
        SCOPED_TRACE(kill.name());
        for (std::size_t i = 0; i < m_files.size(); ++i) writeFile(m_files[i], m_originals[i]);
        const ChildResult child = runChild([&](const Report&) {
            (void)saveAll([&] { kill.arm(m_fs); });
            return 3;  // the step was never reached
        });
        ASSERT_EQ(child.signal, SIGKILL) << "exit code " << child.exitCode;
        journal::Recovery recovery = journal::recoverFolder(m_dir.path());
        const journal::Recovery other = journal::recoverFolder(m_dir / "Other");
        recovery.restored.insert(recovery.restored.end(), other.restored.begin(),
                                 other.restored.end());
        EXPECT_TRUE(recovery.changed.empty() && other.changed.empty());
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            SCOPED_TRACE(m_files[i].filename().string());
            const Bytes now = readFile(m_files[i]);
            EXPECT_TRUE(now == m_originals[i] || now == m_new[i])
                << "neither the old file nor the new one: " << bytesEqual(m_new[i], now).message();
            if (std::find(recovery.restored.begin(), recovery.restored.end(), m_files[i]) !=
                recovery.restored.end()) {
                EXPECT_TRUE(bytesEqual(m_originals[i], now));
            }
        }
        // The looks at the folders removed a copy the kill left.
        EXPECT_EQ(listing(), m_folder);
        expectNextBatchSavesAll();
    }
}

// A file that another program writes to after the batch read it, before the batch finished, is
// left as that program made it and named as failed; the others are saved. Files changed a moment
// before the batch are compared byte by byte; settled ones are known unchanged by their stamps.
TEST_P(BatchWalk, AFileChangedBeforeTheBatchFinishesIsLeftAlone) {
    // With threads the groups commit while the batch goes on: the races of SaveRaceTest.cpp.
    if (GetParam().threads) GTEST_SKIP() << "every group is committed before the batch ends";
    for (const bool settledFirst : {false, true}) {
        SCOPED_TRACE(settledFirst ? "settled" : "changed a moment ago");
        for (std::size_t i = 0; i < m_files.size(); ++i) writeFile(m_files[i], m_originals[i]);
        TestClock clock;
        if (settledFirst) clock.settleFiles();
        m_sink.clear();
        const std::size_t changed = 1;
        Bytes other = m_originals[changed];
        std::vector<bool> said;
        {
            save::Batch batch;
            for (std::size_t i = 0; i < m_files.size(); ++i)
                said.push_back(saveFile(m_files[i], editOf(i)).saved());
            EXPECT_TRUE(bytesEqual(m_originals[changed], readFile(m_files[changed])))
                << "still held";
            other[20] ^= 0x55;
            writeFile(m_files[changed], other);
            batch.finish();
            const std::vector<save::Batch::Failure> failures = batch.takeFailures();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].file, m_files[changed]);
        }
        EXPECT_TRUE(bytesEqual(other, readFile(m_files[changed])));
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (i != changed) {
                EXPECT_TRUE(bytesEqual(m_new[i], readFile(m_files[i]))) << i;
            }
        }
        EXPECT_EQ(m_sink.messages.size(), 1u);
        EXPECT_EQ(listing(), m_folder);
    }
}

// The same file twice in one batch (here under a second name, a hard link): the second save reads
// what the first one wrote.
TEST_P(BatchWalk, AFileSavedTwiceInABatchIsReadAfterItsFirstSave) {
    writeFile(m_files[0], m_originals[0]);
    const Path link = m_dir / "link.mp3";
    ASSERT_EQ(::link(m_files[0].c_str(), link.c_str()), 0);
    {
        save::Batch batch;
        ASSERT_TRUE(saveFile(m_files[0], editOf(0)).saved());
        Edit second = editOf(0);
        second.artist = "Second artist";
        ASSERT_TRUE(saveFile(link, second).saved());
        EXPECT_EQ(readTags(link).artist, "Second artist");
        EXPECT_EQ(readTags(m_files[0]).title, editOf(0).title);
    }
    EXPECT_EQ(readTags(m_files[0]).artist, "Second artist");
    EXPECT_TRUE(m_sink.messages.empty());
    sfs::remove(link);
    EXPECT_EQ(listing(), m_folder);
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchWalk,
                         ::testing::Values(BatchSetup{"OneThread"}, BatchSetup{"Threads", true},
                                           BatchSetup{"FlushedTogether", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// More files than two groups of held saves, on the real file system: the first two groups finish
// on threads of their own while the batch goes on, the last one split between threads when the
// batch finishes. A file of the older one read again (under a second name) reads its saved self;
// a file another program replaced after its save was held (one in the first group, one in the
// last) is left as that program made it and is a failure, told on the batch's own thread in
// order; every other file is saved and no journal is left.
TEST(Batch, GroupsFinishingWhileTheBatchGoesOnKeepEveryRule) {
    class ThreadSink final : public MessageSink {
    public:
        ThreadSink() { setMessageSink(this); }
        ~ThreadSink() override { setMessageSink(nullptr); }
        void show(const Message& message) override {
            texts.push_back(message.textEnglish);
            threads.push_back(std::this_thread::get_id());
        }
        std::vector<std::string> texts;
        std::vector<std::thread::id> threads;
    };
    TempDir dir;
    sfs::create_directory(dir / "B");
    constexpr std::size_t kFiles = 600, kTwinOf = 10, kTwinAt = 560;
    const std::vector<std::size_t> replaced = {20, 590};
    auto isReplaced = [&](std::size_t i) {
        return std::find(replaced.begin(), replaced.end(), i) != replaced.end();
    };
    const Bytes original = taggedFile(false, 4, 8192);
    std::vector<Path> files;
    for (std::size_t i = 0; i < kFiles; ++i) {
        files.push_back(dir / (i % 2 ? "B" : "") / ("song " + std::to_string(i) + ".mp3"));
        writeFile(files.back(), original);
    }
    const Path twin = dir / "twin.mp3";
    ASSERT_EQ(::link(files[kTwinOf].c_str(), twin.c_str()), 0);
    const Bytes replacement = taggedFile(true, 4, 8192);
    auto editOf = [](std::size_t i) {
        Edit edit;
        edit.title = "Title " + std::to_string(i);
        return edit;
    };

    // The batch's threads end with it. One thread made and ended first starts whatever thread a
    // runtime (a sanitizer's, say) starts with the first.
    auto threads = [] {
        return std::distance(sfs::directory_iterator("/proc/self/task"), sfs::directory_iterator());
    };
    std::thread([] {}).join();
    const auto threadsBefore = threads();
    ThreadSink sink;
    std::vector<save::Batch::Failure> failures;
    {
        save::Batch batch;
        for (std::size_t i = 0; i < kFiles; ++i) {
            if (i == kTwinAt) {
                EXPECT_EQ(readTags(twin).title, editOf(kTwinOf).title);
                Edit second = editOf(kTwinOf);
                second.artist = "Twin artist";
                ASSERT_TRUE(saveFile(twin, second).saved());
            }
            ASSERT_TRUE(saveFile(files[i], editOf(i)).saved()) << i;
            if (isReplaced(i)) {
                const Path other = dir / "other.tmp";
                writeFile(other, replacement);
                sfs::rename(other, files[i]);
            }
        }
        batch.finish();
        failures = batch.takeFailures();
    }
    EXPECT_EQ(threads(), threadsBefore);
    ASSERT_EQ(failures.size(), replaced.size());
    ASSERT_EQ(sink.texts.size(), replaced.size());
    for (std::size_t k = 0; k < replaced.size(); ++k) {
        EXPECT_EQ(failures[k].file, files[replaced[k]]);
        EXPECT_NE(sink.texts[k].find(files[replaced[k]].filename().string()), std::string::npos)
            << sink.texts[k];
        EXPECT_EQ(sink.threads[k], std::this_thread::get_id());
        EXPECT_TRUE(bytesEqual(replacement, readFile(files[replaced[k]])));
    }
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (isReplaced(i)) continue;
        const Tags t = readTags(files[i]);
        EXPECT_EQ(t.title, editOf(i).title) << i;
        EXPECT_EQ(t.v1Title, editOf(i).title) << i;
        EXPECT_EQ(t.artist, i == kTwinOf ? "Twin artist" : editOf(i).artist) << i;
    }
    for (const Path& folder : {dir.path(), dir / "B"})
        for (const std::string& name : listFolder(folder))
            EXPECT_FALSE(name.starts_with(".")) << name;
}

// Where the process may open few files, the groups of held saves are smaller: the batch never
// holds more open than it may, here with a folder (and so a journal) for every file.
TEST(Batch, HoldsNoMoreFilesOpenThanTheProcessMay) {
    class Counting final : public ForwardingFileSystem {
    public:
        bool allowsThreads() const override { return true; }
        std::size_t openFilesLimit() const override { return 256 + 40; }
        Result<Handle> openRead(const Path& p) override {
            return counted(ForwardingFileSystem::openRead(p));
        }
        Result<Handle> openReadWrite(const Path& p) override {
            return counted(ForwardingFileSystem::openReadWrite(p));
        }
        Result<Handle> createExclusive(const Path& p) override {
            return counted(ForwardingFileSystem::createExclusive(p));
        }
        Result<void> close(Handle f) override {
            --open;
            return ForwardingFileSystem::close(f);
        }
        std::atomic<int> open{0}, most{0};

    private:
        Result<Handle> counted(Result<Handle> handle) {
            if (!handle.ok()) return handle;
            const int now = ++open;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            return handle;
        }
    };
    TempDir dir;
    const Bytes original = taggedFile(false, 4, 2048);
    std::vector<Path> files;
    for (int i = 0; i < 60; ++i) {
        sfs::create_directory(dir / std::to_string(i));
        files.push_back(dir / std::to_string(i) / "song.mp3");
        writeFile(files.back(), original);
    }
    RecordingSink sink;
    Counting fs;
    {
        save::Batch batch;
        for (const Path& file : files) ASSERT_TRUE(saveFile(file, Edit{}).saved()) << file;
        batch.finish();
        EXPECT_TRUE(batch.takeFailures().empty());
    }
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(fs.open.load(), 0);
    EXPECT_LE(fs.most.load(), 40);
    EXPECT_GT(fs.most.load(), 8) << "groups finish while the batch goes on";
    for (const Path& file : files) EXPECT_EQ(readTags(file).title, Edit{}.title) << file;
}

// While the groups handed on flush, the batch goes on gathering the next, which grows instead of
// waiting for them: here no flush ends until every save of the batch has been made.
TEST(Batch, GathersTheNextGroupWhileTheGroupsBeforeFlush) {
    class HeldFlushes final : public ForwardingFileSystem {
    public:
        bool allowsThreads() const override { return true; }
        Result<void> syncData(Handle f) override {
            hold();
            return real().syncData(f);
        }
        Result<void> syncFileSystem(Handle f) override {
            hold();
            return real().syncFileSystem(f);
        }
        Result<void> syncDirectory(const Path& p) override {
            hold();
            return real().syncDirectory(p);
        }
        void open() {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_opened.notify_all();
        }
        std::atomic<int> ended{0};

    private:
        void hold() {
            std::unique_lock lock(m_mutex);
            m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
            ++ended;
        }
        std::mutex m_mutex;
        std::condition_variable m_opened;
        bool m_open = false;
    };
    constexpr int kFiles = 900;  // two groups of 256 handed on, the third grown
    TempDir dir;
    const Bytes original = taggedFile(false, 2, 2048);
    std::vector<Path> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(dir / ("song" + std::to_string(i) + ".mp3"));
        writeFile(files.back(), original);
    }
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 256 + 6 * kFiles) GTEST_SKIP() << "the process may not open enough files";
    RecordingSink sink;
    HeldFlushes fs;
    {
        save::Batch batch;
        for (const Path& file : files) ASSERT_TRUE(saveFile(file, Edit{}).saved()) << file;
        EXPECT_EQ(fs.ended.load(), 0) << "the batch waited for a flush";
        fs.open();
        batch.finish();
        EXPECT_TRUE(batch.takeFailures().empty());
    }
    EXPECT_TRUE(sink.messages.empty());
    for (const Path& file : files) EXPECT_EQ(readTags(file).title, Edit{}.title) << file;
}

// A batch may hold many files open: where the soft limit on open files is the usual 1024 and the
// hard one allows more, the batch raises it as it begins, and gives it back as it ends, so that
// the programs the window starts after it inherit the usual one.
TEST(Batch, GivesBackTheLimitOfOpenFilesAsItEnds) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit usual = before;
    usual.rlim_cur = std::min<rlim_t>(before.rlim_max, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    TempDir dir;
    RecordingSink sink;
    std::vector<Path> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(dir / ("song" + std::to_string(i) + ".mp3"));
        writeFile(files.back(), taggedFile(false, 2, 2048));
    }
    {
        save::Batch batch;
        for (const Path& file : files) ASSERT_TRUE(saveFile(file, Edit{}).saved()) << file;
        rlimit during{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &during), 0);
        if (before.rlim_max > 1024) {
            EXPECT_GT(during.rlim_cur, 1024u);
        }
    }
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, usual.rlim_cur);
    EXPECT_EQ(after.rlim_max, usual.rlim_max);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_TRUE(sink.messages.empty());
}

// Flushes of one file system asked for by several threads at once (as the groups of a batch
// finishing on their threads ask) are made together; each thread still learns of its own files
// and folder, and none is left waiting.
TEST(FileSystem, FlushesAskedForAtOnceAreAllAnswered) {
    TempDir dir;
    FileSystem& fs = posixFileSystem();
    save::Flushes flushes;
    constexpr int kThreads = 6, kRounds = 20, kFiles = 8;
    std::vector<std::vector<ScopedFile>> files(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kFiles; ++i) {
            auto created = fs.createExclusive(dir / (std::to_string(t) + "-" + std::to_string(i)));
            ASSERT_TRUE(created.ok());
            files[t].emplace_back(*created);
        }
    std::atomic<int> answered{0}, flushed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<FileSystem::Handle> handles;
            for (const ScopedFile& f : files[t]) handles.push_back(f.get());
            const std::vector<Path> folders{dir.path()};
            const Bytes bytes(512, static_cast<std::uint8_t>(t));
            for (int round = 0; round < kRounds; ++round) {
                for (FileSystem::Handle h : handles)
                    if (!fs.writeAt(h, static_cast<std::uint64_t>(round) * 512, bytes).ok()) return;
                const auto results = flushes.flush(fs, handles, folders);
                ++answered;
                auto ok = [](const Result<void>& r) { return r.ok(); };
                if (results.size() == handles.size() + folders.size() &&
                    std::all_of(results.begin(), results.end(), ok))
                    ++flushed;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered.load(), kThreads * kRounds);
    EXPECT_EQ(flushed.load(), kThreads * kRounds);
    EXPECT_EQ(sfs::file_size(dir / "0-0"), std::uintmax_t{kRounds} * 512);
}

// ---- Saves in place

// The tag and what follows it: a saved file's frames (up to the zero padding) and its audio with
// the record, apart.
struct SavedParts {
    Bytes frames, rest;
    std::uint32_t tagSize = 0;
};
SavedParts partsOf(ByteView file) {
    SavedParts parts;
    const auto header = id3v2::parseHeader(file.first(10));
    if (!header) return parts;
    parts.tagSize = header->size;
    const ByteView area = file.subspan(10, header->size);
    const id3v2::Tag tag = id3v2::parseTag(*header, area);
    const std::size_t end = tag.cleanEnd.value_or(0);
    parts.frames.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(end));
    parts.rest.assign(file.begin() + 10 + header->size, file.end());
    return parts;
}

TEST(SaveInPlace, GivesTheFileTheCopyWouldGiveButForThePadding) {
    for (const bool withV1 : {true, false}) {
        SCOPED_TRACE(withV1 ? "with a record" : "appending the record");
        TempDir dir;
        RecordingSink sink;
        const Bytes original = taggedFile(true, 12, 8192, withV1);
        const Path inPlace = dir / "a.mp3", copied = dir / "b.mp3";
        writeFile(inPlace, original);
        writeFile(copied, original);
        Edit edit;
        edit.picture = dir / "cover.jpg";
        writeFile(edit.picture, jpeg(5000, 2));
        {
            FaultyFileSystem fs;
            ASSERT_TRUE(saveFile(inPlace, edit, [&] { fs.reset(); }).saved());
            EXPECT_EQ(fs.count(Op::Rename), 0);
        }
        {
            // A file of another user is saved through a copy, which root gives back to them.
            if (::geteuid() != 0) GTEST_SKIP() << "only root saves a file of another user";
            giveToNobody(copied);
            FaultyFileSystem fs;
            ASSERT_TRUE(saveFile(copied, edit, [&] { fs.reset(); }).saved());
            EXPECT_GE(fs.count(Op::Rename), 1);
            EXPECT_EQ(statOf(copied).st_uid, kNobody);
        }
        const Bytes a = readFile(inPlace), b = readFile(copied);
        EXPECT_EQ(a.size(), original.size() + (withV1 ? 0 : 128));
        const SavedParts pa = partsOf(a), pb = partsOf(b);
        EXPECT_TRUE(bytesEqual(pa.frames, pb.frames));
        EXPECT_TRUE(bytesEqual(pa.rest, pb.rest));
        // Both keep the old tag's room, which the new frames fit in.
        EXPECT_EQ(pa.tagSize, 8192 + partsOf(original).frames.size());
        EXPECT_EQ(pb.tagSize, pa.tagSize);
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(listFolder(dir.path()),
                  (std::vector<std::string>{"a.mp3", "b.mp3", "cover.jpg"}));
    }
}

// A tag that does not fit is written through a copy with room to spare: the next save, with a
// longer title, goes in place.
TEST(SaveInPlace, ATagThatDoesNotFitLeavesRoomForTheNextSaves) {
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    writeFile(file, taggedFile());
    FaultyFileSystem fs;
    Edit edit;
    ASSERT_TRUE(saveFile(file, edit, [&] { fs.reset(); }).saved());
    EXPECT_GE(fs.count(Op::Rename), 1);
    edit.title = std::string(28, 'L');
    edit.comment = std::string(600, 'C');
    ASSERT_TRUE(saveFile(file, edit, [&] { fs.reset(); }).saved());
    EXPECT_EQ(fs.count(Op::Rename), 0);
    expectSaved(file, edit, audio());
}

// A journal whose file was put back or written anew by another program after the journal was
// written (here: a save killed just before it changed the file) leaves the file alone.
TEST(Recovery, AFileChangedSinceItsJournalIsLeftAlone) {
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile(false, 12, 8192);
    Bytes changedByOther;
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file in its place" : "changed in place");
        writeFile(file, original);
        FaultyFileSystem fs;
        const ChildResult child = runChild([&](const Report&) {
            // Journal: create, write; folder flush; then the first write to the file.
            (void)saveFile(file, Edit{}, [&] { fs.crashInWrite(2); });
            return 3;
        });
        ASSERT_EQ(child.signal, SIGKILL);
        Bytes other = readFile(file);
        other[20] ^= 0x55;  // a byte no save of ours would give
        if (replaced) sfs::remove(file);
        writeFile(file, other);
        const journal::Recovery recovery = journal::recoverFolder(dir.path());
        EXPECT_TRUE(recovery.restored.empty());
        EXPECT_EQ(recovery.changed, std::vector<Path>{file});
        EXPECT_TRUE(bytesEqual(other, readFile(file)));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

// A journal whose saves are still going on (it is locked: by another program, or by a batch of
// this one finishing on its own thread) is no journal left behind: a look at its folder leaves it
// and its half-changed file alone, and settles them once the lock is gone. A save that finds the
// fresh journal it made already locked by such a look makes another.
TEST(Recovery, AJournalOfSavesGoingOnIsLeftAloneUntilTheyEnd) {
    TempDir dir;
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile(false, 12, 2048);
    writeFile(file, original);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    journal::Entry entry;
    entry.fileName = "song.mp3";
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.sizeBefore = entry.sizeAfter = original.size();
    const std::size_t changed = 2 * journal::kSector;
    entry.regions.push_back(
        {0, Bytes(original.begin(), original.begin() + changed), Bytes(changed, '#')});
    auto written = journal::create(posixFileSystem(), dir.path(), std::span(&entry, 1));
    ASSERT_TRUE(written.ok());
    Bytes half = original;
    std::fill_n(half.begin(), journal::kSector, '#');
    writeFile(file, half);

    EXPECT_TRUE(journal::recoverFolder(dir.path()).empty());
    EXPECT_TRUE(bytesEqual(half, readFile(file)));
    EXPECT_EQ(listFolder(dir.path()).size(), 2u);
    ASSERT_TRUE(written->file.close().ok());
    EXPECT_EQ(journal::recoverFolder(dir.path()).restored, std::vector<Path>{file});
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});

    // The save locks the file, then its journal: the journal's first lock is taken.
    class FirstLockTaken final : public ForwardingFileSystem {
    public:
        Result<bool> tryLock(Handle f) override {
            return ++locks == 2 ? false : ForwardingFileSystem::tryLock(f);
        }
        int locks = 0;
    } fs;
    RecordingSink sink;
    const Edit edit;
    ASSERT_TRUE(saveFile(file, edit).saved());
    EXPECT_EQ(fs.locks, 3);
    expectSaved(file, edit, audioOf(original));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    EXPECT_TRUE(sink.messages.empty());
}

// A journal is trusted only when it is ours: a plain file of the user running the recovery, mode
// 0600, naming a file of that user in its folder. Any other is left alone, with its file, and
// named: no user can make another's recovery write into their files.
TEST(Recovery, AJournalThatIsNotOursIsLeftAloneAndNamed) {
    struct Row {
        const char* name;
        std::function<void(const Path& journal, const Path& file)> spoil;
    };
    const Row rows[] = {
        {"owned by another user",
         [](const Path& j, const Path&) { ASSERT_EQ(::chown(j.c_str(), kNobody, kNogroup), 0); }},
        {"readable by others", [](const Path& j, const Path&) { ::chmod(j.c_str(), 0644); }},
        {"a link to a journal",
         [](const Path& j, const Path&) {
             const Path real = j.parent_path() / "elsewhere";
             sfs::rename(j, real);
             sfs::create_symlink(real, j);
         }},
        {"naming a file of another user",
         [](const Path&, const Path& f) { ASSERT_EQ(::chown(f.c_str(), kNobody, kNogroup), 0); }},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to another user";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const Path file = dir / "song.mp3";
        writeFile(file, taggedFile(false, 12, 2048));
        const Bytes original = leaveInterruptedSave(file);
        const Bytes half = readFile(file);
        ASSERT_NE(half, original);
        Path journal;
        for (const std::string& name : listFolder(dir.path()))
            if (name.starts_with(".tunesmith-journal-")) journal = dir / name;
        ASSERT_FALSE(journal.empty());
        row.spoil(journal, file);
        const std::vector<std::string> before = listFolder(dir.path());
        for (int look = 0; look < 2; ++look) {
            const journal::Recovery recovery = journal::recoverFolder(dir.path());
            EXPECT_TRUE(recovery.restored.empty());
            EXPECT_TRUE(recovery.changed.empty());
            EXPECT_EQ(recovery.untrusted, std::vector<Path>{journal});
            EXPECT_TRUE(bytesEqual(half, readFile(file)));
            EXPECT_EQ(listFolder(dir.path()), before);
        }
    }
}

// Copies left by a killed save are removed at the next look at the folder when they are plain
// files of the user that no save holds, made for a file that stands beside them; any other file
// of such a name is left alone.
TEST(Recovery, CopiesLeftByAKilledSaveAreRemovedWhenOurs) {
    struct Row {
        const char* name;
        std::string copy;
        bool removed;
        std::function<void(const Path& copy)> make = {};
    };
    const Row rows[] = {
        {"the first name", "song.mp3.temp", true},
        {"a unique name", "song.mp3.ab12cd34.temp", true},
        {"a short name", ".tunesmith-ab12cd34.temp", true},
        {"no file beside it", "gone.mp3.temp", false},
        {"not a copy's name", "song.mp3.other.temp", false},
        {"another user's", "song.mp3.temp", false,
         [](const Path& c) { ASSERT_EQ(::chown(c.c_str(), kNobody, kNogroup), 0); }},
        {"a link", "song.mp3.temp", false,
         [](const Path& c) {
             sfs::remove(c);
             sfs::create_symlink("song.mp3", c);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string_view(row.name) == "another user's" && ::geteuid() != 0) continue;
        TempDir dir;
        writeFile(dir / "song.mp3", taggedFile());
        const Path copy = dir / row.copy;
        writeFile(copy, taggedFile(true));
        if (row.make) row.make(copy);
        const std::vector<std::string> before = listFolder(dir.path());
        EXPECT_TRUE(journal::recoverFolder(dir.path()).empty());
        EXPECT_EQ(sfs::exists(sfs::symlink_status(copy)), !row.removed);
        EXPECT_TRUE(sfs::exists(dir / "song.mp3"));
        EXPECT_EQ(listFolder(dir.path()).size(), before.size() - (row.removed ? 1 : 0));
    }
    // One that a save holds (locked) is in use, and stays.
    TempDir dir;
    writeFile(dir / "song.mp3", taggedFile());
    const Path copy = dir / "song.mp3.temp";
    writeFile(copy, taggedFile(true));
    auto held = posixFileSystem().openRead(copy);
    ASSERT_TRUE(held.ok());
    ScopedFile lock(*held);
    ASSERT_TRUE(*posixFileSystem().tryLock(lock.get()));
    EXPECT_TRUE(journal::recoverFolder(dir.path()).empty());
    EXPECT_TRUE(sfs::exists(copy));
}

TEST(Recovery, AJournalThatIsNotWholeIsDroppedAndTheFileLeftAsItIs) {
    TempDir dir;
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    journal::Entry entry;
    entry.fileName = "song.mp3";
    entry.sizeBefore = entry.sizeAfter = original.size();
    entry.regions.push_back({0, Bytes(original.begin(), original.begin() + 50), Bytes(50, 'x')});
    const Bytes whole = journal::render(std::span(&entry, 1));
    ASSERT_TRUE(journal::parse(whole));
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        // As a save of ours leaves it: mode 0600.
        writeFile(dir / ".tunesmith-journal-test", ByteView(whole).first(cut));
        sfs::permissions(dir / ".tunesmith-journal-test",
                         sfs::perms::owner_read | sfs::perms::owner_write);
        EXPECT_TRUE(journal::recoverFolder(dir.path()).empty());
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

// A file whose ID3v1 record cannot be looked for is not taken for one without a record.
TEST(SaveWithoutTags, AFailedLookForTheId3v1RecordFailsTheSaveInsteadOfKeepingIt) {
    TempDir dir;
    FaultyFileSystem fs;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    Edit edit;
    edit.keepTags = false;
    const SaveOutcome outcome = saveFile(file, edit, {}, [&] { fs.failAt(Op::Open, 1, EIO); });
    if (outcome.saved()) {
        EXPECT_FALSE(readTags(file).hasV1) << "saved without tags, yet the ID3v1 record is there";
    } else {
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        EXPECT_EQ(sink.messages.size(), 1u);
    }
}

// The folder of a file saved through a copy cannot be flushed after the copy took the file's
// place: the file is saved, and the user is warned that a power cut could still undo it.
TEST(SaveMessages, AFolderThatCannotBeFlushedAfterTheCopyLeavesTheFileSavedWithAWarning) {
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    writeFile(file, taggedFile());
    FaultyFileSystem fs;
    // The copy is flushed, then its folder.
    const SaveOutcome outcome = saveFile(file, {}, [&] { fs.failAt(Op::Sync, 2, EIO); });
    ASSERT_TRUE(fs.fired());
    EXPECT_TRUE(outcome.saved());
    expectSaved(file, Edit{}, audio());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].textEnglish.find("could not be flushed"), std::string::npos)
        << sink.messages[0].textEnglish;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
}

// A read error of the tags is an error: never taken for a file without an ID3v1 record, whose
// save would write one of empty values over the real one.
TEST(SaveMessages, AReadErrorOfTheTagsFailsTheSaveAndLeavesTheFile) {
    struct Row {
        const char* name;
        int failedRead;  // which read fails, counted from the ID3v2 read
    };
    // A file larger than the first read: its ID3v2 tag is read first, then its last 128 bytes
    // (a failure there fails the ID3v2 read, and its callers save nothing); the ID3v1 read of a
    // file that has not settled reads it again.
    const Row rows[] = {{"the ID3v2 read's first bytes", 1},
                        {"the ID3v2 read's last 128 bytes", 2},
                        {"the ID3v1 read", 3},
                        {"the ID3v1 read's last 128 bytes", 4}};
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile(false, 60);
    ASSERT_GT(original.size(), 8192u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, original);
        sink.clear();
        FaultyFileSystem fs;
        fs.failAt(Op::Read, row.failedRead, EIO);
        clsID3v2 v2;
        const bool v2Read = v2.set_FileName(file).ok();
        EXPECT_EQ(v2Read, row.failedRead > 2);
        if (!v2Read) continue;
        clsID3v1 v1;
        v1.set_FileName(file);
        EXPECT_FALSE(v1.HasID3V1f());  // unknown: the record was not read
        clsID3v2 s2;
        s2.set_tTitle("New");
        const bool stage1 = s2.Save().ok();
        clsID3v1 s1;
        s1.set_sTitle(v1.sTitle());
        const bool stage2 = s1.Save().ok();
        EXPECT_FALSE(stage1 && stage2) << "saved with values never read";
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].textEnglish.find("could not be read"), std::string::npos)
            << sink.messages[0].textEnglish;
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(SaveMessages, AccessDeniedInStage1SaysTheFileMayBeInUseAndOtherFailuresSayWhy) {
    struct Row {
        Op op;
        int nth;
        int error;
        bool accessMessage;  // else the failure's own description
        int alsoNth = 0;     // a second call of that kind that fails too
    };
    // In a save that keeps both tags: open #1 is the file for writing, open #2 the file for
    // reading when that failed, else the finished copy.
    // In a save through a copy: open #1 is the file for writing, #2 the look at its name once
    // it is locked, #3 the look at what the copy's name holds once the names are exchanged (a
    // failure of the commit, in stage 2).
    const Row rows[] = {
        {Op::Open, 1, EACCES, true},    {Op::Create, 1, EACCES, true}, {Op::Write, 1, EPERM, true},
        {Op::Read, 1, EACCES, true},    {Op::Open, 2, EACCES, true},   {Op::Open, 3, EACCES, false},
        {Op::Rename, 1, EACCES, false}, {Op::Create, 1, EROFS, false},
    };
    TempDir dir;
    FaultyFileSystem fs;
    RecordingSink sink;
    const Path file = dir / "Песня.mp3";
    const Bytes original = taggedFile();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(opName(row.op)) + " #" + std::to_string(row.nth) + " " +
                     tsm::systemMessage(row.error));
        writeFile(file, original);
        sink.clear();
        const SaveOutcome outcome = saveFile(file, {}, [&] {
            fs.failAt(row.op, row.nth, row.error);
            if (row.alsoNth) fs.alsoFailAt(row.op, row.alsoNth, row.error);
        });
        EXPECT_FALSE(outcome.saved());
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{file.filename().string()});
        ASSERT_EQ(sink.messages.size(), 1u);
        const Message& m = sink.messages[0];
        EXPECT_EQ(m.title, kProgramTitle);
        if (row.accessMessage) {
            EXPECT_EQ(m.textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
            EXPECT_EQ(m.icon, MessageIcon::Critical);
        } else {
            EXPECT_NE(m.textRussian.find(tsm::systemMessage(row.error)), std::string::npos)
                << m.textRussian;
        }
    }
}

// ---- Full disks for real

void writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// In a child: a mount namespace of its own (in a user namespace, so that no real root is needed)
// with a small tmpfs at `folder`, gone when the child ends.
int mountSmallTmpfs(const Report& report, const Path& folder, const char* size) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return unavailable(report, errnoText("unshare of a user and mount namespace"));
    writeText("/proc/self/setgroups", "deny");
    writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return unavailable(report, errnoText("making the mounts private"));
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return unavailable(report, errnoText("mounting a tmpfs"));
    return 0;
}

std::uint64_t freeBytes(const Path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
}

TEST(FullDisk, ASaveOnAFullTmpfsLeavesTheFileUntouched) {
    TempDir dir;
    const Path small = dir / "small";
    sfs::create_directory(small);
    const Bytes original = taggedFile(false, 250);  // about 100 KB
    const ChildResult child = runChild([&](const Report& report) {
        if (int rc = mountSmallTmpfs(report, small, "256k")) return rc;
        const Path file = small / "song.mp3";
        writeFile(file, original);
        // Room for less than half a copy.
        const std::uint64_t free = freeBytes(small);
        if (free > original.size() / 2)
            writeFile(small / "filler",
                      Bytes(static_cast<std::size_t>(free - original.size() / 2), 0x55));
        report.send(std::to_string(freeBytes(small)));
        RecordingSink sink;
        const SaveOutcome outcome = saveFile(file);
        sendOutcome(report, outcome, sink);
        report.sendFlag(readFile(file) == original);
        std::string names;
        for (const std::string& name : listFolder(small)) names += name + "/";
        report.send(names);
        return 0;
    });
    if (child.exitCode == kUnavailable && !child.values.empty())
        GTEST_SKIP() << "no small tmpfs here: " << child.values[0];
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    ASSERT_FALSE(child.values.empty());
    EXPECT_LT(std::stoull(child.values[0]), original.size()) << "the disk was not full enough";
    const auto save = parseOutcome({child.values.begin() + 1, child.values.end()});
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->outcome.read);
    EXPECT_FALSE(save->outcome.stage1);
    EXPECT_FALSE(save->outcome.stage2);
    ASSERT_EQ(save->messages.size(), 1u);
    EXPECT_NE(save->messages[0].textRussian.find(tsm::systemMessage(ENOSPC)), std::string::npos)
        << save->messages[0].textRussian;
    ASSERT_EQ(save->more.size(), 2u);
    EXPECT_EQ(save->more[0], "1") << "the file changed";
    EXPECT_EQ(save->more[1], "filler/song.mp3/") << "no temporary file may remain";
    EXPECT_TRUE(listFolder(small).empty()) << "the tmpfs belonged to the child alone";
}

// ---- Files the user may not read or write

// Restores a folder's mode when the test ends, so that the temporary folder can be removed.
class ModeGuard {
public:
    ModeGuard(Path path, sfs::perms mode) : m_path(std::move(path)) {
        sfs::permissions(m_path, mode);
    }
    ~ModeGuard() {
        std::error_code ec;
        sfs::permissions(m_path, sfs::perms::owner_all, ec);
    }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;

private:
    Path m_path;
};

ChildResult saveAsUnprivileged(const Path& file, const Path& mustReach) {
    return runChild([&](const Report& report) {
        if (int rc = dropPrivileges(report, mustReach)) return rc;
        RecordingSink sink;
        sendOutcome(report, saveFile(file), sink);
        return 0;
    });
}

TEST(Permissions, AFileInAFolderTheUserCannotWriteIsLeftAsItWasWithTheAccessMessage) {
    TempDir dir;
    openToOthers(dir);
    const Path folder = dir / "Только чтение";
    sfs::create_directory(folder);
    const Path file = folder / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    sfs::permissions(file, sfs::perms::owner_read | sfs::perms::owner_write |
                               sfs::perms::group_read | sfs::perms::others_read);
    ModeGuard locked(folder, sfs::perms::owner_read | sfs::perms::owner_exec |
                                 sfs::perms::group_read | sfs::perms::group_exec |
                                 sfs::perms::others_read | sfs::perms::others_exec);

    const ChildResult child = saveAsUnprivileged(file, folder);
    if (child.exitCode == kUnavailable) GTEST_SKIP() << child.values.at(0);
    ASSERT_EQ(child.exitCode, 0);
    const auto save = parseOutcome(child.values);
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->outcome.read);
    EXPECT_FALSE(save->outcome.stage1);
    EXPECT_FALSE(save->outcome.stage2);
    ASSERT_EQ(save->messages.size(), 1u) << "stage 2 adds nothing to stage 1's message";
    EXPECT_EQ(save->messages[0].textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
    EXPECT_EQ(save->messages[0].title, kProgramTitle);
    EXPECT_EQ(save->messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"song.mp3"});
}

// A file the user may not write is refused with the access message, even though its folder would
// let a copy be renamed over it: saving it would take away its protection.
TEST(Permissions, AReadOnlyFileInAWritableFolderIsRefusedWithTheAccessMessage) {
    TempDir dir;
    openToOthers(dir);
    const Path folder = dir / "mine";
    sfs::create_directory(folder);
    giveToNobody(folder);
    const Path file = folder / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    giveToNobody(file);
    sfs::permissions(file,
                     sfs::perms::owner_read | sfs::perms::group_read | sfs::perms::others_read);

    const ChildResult child = saveAsUnprivileged(file, folder);
    if (child.exitCode == kUnavailable) GTEST_SKIP() << child.values.at(0);
    ASSERT_EQ(child.exitCode, 0);
    const auto save = parseOutcome(child.values);
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->outcome.read);
    EXPECT_FALSE(save->outcome.stage1);
    EXPECT_FALSE(save->outcome.stage2);
    ASSERT_EQ(save->messages.size(), 1u);
    EXPECT_EQ(save->messages[0].textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, kNobody);
    }
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"song.mp3"});
}

// A file of another user that the user may write is refused all the same: a copy renamed over it
// would leave it owned by the user, and a change in place would leave a journal that the owner's
// recovery must not trust.
TEST(Permissions, AFileOfAnotherUserIsRefusedAndKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test gives the folder to nobody, as root";
    TempDir dir;
    openToOthers(dir);
    const Path folder = dir / "shared";
    sfs::create_directory(folder);
    giveToNobody(folder);
    const Path file = folder / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

    const ChildResult child = saveAsUnprivileged(file, folder);
    if (child.exitCode == kUnavailable) GTEST_SKIP() << child.values.at(0);
    ASSERT_EQ(child.exitCode, 0);
    const auto save = parseOutcome(child.values);
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->outcome.saved());
    ASSERT_EQ(save->messages.size(), 1u);
    EXPECT_EQ(save->messages[0].textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
    EXPECT_EQ(statOf(file).st_uid, 0u);
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"song.mp3"});
}

// An immutable or append-only file is refused with the access message, even by root, whose
// folder would let a copy be renamed over it.
TEST(Permissions, AnImmutableOrAppendOnlyFileIsRefusedWithTheAccessMessage) {
    auto setFlags = [](const Path& path, long flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    for (const long flag : {long{FS_IMMUTABLE_FL}, long{FS_APPEND_FL}}) {
        SCOPED_TRACE(flag == FS_IMMUTABLE_FL ? "immutable" : "append-only");
        const Bytes original = taggedFile(false, 12, flag == FS_IMMUTABLE_FL ? 40 : 8192);
        writeFile(file, original);
        if (!setFlags(file, flag))
            GTEST_SKIP() << "no such flags here: " << tsm::systemMessage(errno);
        sink.clear();
        const SaveOutcome outcome = saveFile(file);
        setFlags(file, 0);
        EXPECT_TRUE(outcome.read);
        EXPECT_FALSE(outcome.saved());
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(Permissions, AFileThatCannotBeReadReportsAnErrorAndIsNotChanged) {
    TempDir dir;
    openToOthers(dir);
    const Path folder = dir / "mine";
    sfs::create_directory(folder);
    giveToNobody(folder);
    const Path file = folder / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    giveToNobody(file);
    ModeGuard unreadable(file, sfs::perms::none);

    const ChildResult child = saveAsUnprivileged(file, folder);
    if (child.exitCode == kUnavailable) GTEST_SKIP() << child.values.at(0);
    ASSERT_EQ(child.exitCode, 0);
    const auto save = parseOutcome(child.values);
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->outcome.read) << "set_FileName must report the error";
    EXPECT_FALSE(save->outcome.hadV2);
    EXPECT_FALSE(save->outcome.hadV1);
    EXPECT_FALSE(save->outcome.stage1);
    EXPECT_FALSE(save->outcome.stage2);
    ASSERT_EQ(save->messages.size(), 1u);
    EXPECT_EQ(save->messages[0].textRussian, kAccessDenied1 + file.string() + kAccessDenied2);
    EXPECT_EQ(statOf(file).st_mode & 07777, 0u);
    sfs::permissions(file, sfs::perms::owner_read);
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"song.mp3"});
}

TEST(Permissions, ASaveKeepsThePermissionBitsAndTheOwner) {
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    // As root the file is given to another user first: the copy must be given back to them.
    const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? kNogroup : ::getegid();
    for (mode_t mode : {0640u, 0600u, 0604u, 0664u, 0444u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        writeFile(file, taggedFile());
        giveToNobody(file);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(saveFile(file).saved());
        const struct stat st = statOf(file);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        expectSaved(file, Edit{}, audio());
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---- Links and names

TEST(Links, AFileReachedThroughALinkIsSavedAtItsTargetAndTheLinkStaysALink) {
    struct Row {
        const char* name;
        std::vector<std::pair<Path, Path>>
            links;  // link, what it points at; saved through the last
    };
    TempDir dir;
    RecordingSink sink;
    const Path music = dir / "music";
    const Path other = dir / "other";
    const Path target = music / "song.mp3";
    const Row rows[] = {
        {"a relative link beside the file", {{music / "link.mp3", "song.mp3"}}},
        {"an absolute link in another folder", {{other / "link.mp3", target}}},
        {"a link to a link", {{other / "first", "../music/song.mp3"}, {other / "second", "first"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sfs::remove_all(music);
        sfs::remove_all(other);
        sfs::create_directory(music);
        sfs::create_directory(other);
        writeFile(target, taggedFile());
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        for (const auto& [link, to] : row.links) sfs::create_symlink(to, link);
        const std::vector<std::string> musicBefore = listFolder(music);
        const std::vector<std::string> otherBefore = listFolder(other);

        ASSERT_TRUE(saveFile(row.links.back().first).saved());
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_TRUE(sfs::is_regular_file(sfs::symlink_status(target)));
        EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
        expectSaved(target, Edit{}, audio());
        for (const auto& [link, to] : row.links) {
            EXPECT_TRUE(sfs::is_symlink(sfs::symlink_status(link))) << link;
            EXPECT_EQ(sfs::read_symlink(link), to) << link;
        }
        EXPECT_EQ(listFolder(music), musicBefore);
        EXPECT_EQ(listFolder(other), otherBefore);
    }
}

// What a name holds: its type, a link's text, a file's bytes.
struct Snapshot {
    sfs::file_type type;
    Path link;
    Bytes bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Path& path) {
    Snapshot s{sfs::symlink_status(path).type(), {}, {}};
    if (s.type == sfs::file_type::symlink) s.link = sfs::read_symlink(path);
    if (s.type == sfs::file_type::regular) s.bytes = readFile(path);
    return s;
}

TEST(Links, ALeftoverOrAPlantedLinkUnderTheCopysNameIsNeverWrittenThrough) {
    struct Row {
        const char* name;
        std::function<void(const Path& leftover, const Path& victim, const Path& file)> plant;
    };
    const Row rows[] = {
        {"a leftover file", [](const Path& l, const Path&, const Path&) { writeFile(l, "left"); }},
        {"a link to another file",
         [](const Path& l, const Path& victim, const Path&) { sfs::create_symlink(victim, l); }},
        {"a link to the file itself",
         [](const Path& l, const Path&, const Path& file) { sfs::create_symlink(file, l); }},
        {"a link to nothing",
         [](const Path& l, const Path& victim, const Path&) {
             sfs::create_symlink(victim.parent_path() / "nothing", l);
         }},
        {"a folder", [](const Path& l, const Path&, const Path&) { sfs::create_directory(l); }},
    };
    TempDir dir;
    RecordingSink sink;
    const Path music = dir / "music";
    const Path elsewhere = dir / "elsewhere";
    const Path file = music / "song.mp3";
    const Path leftover = music / "song.mp3.temp";
    const Path victim = elsewhere / "victim";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sfs::remove_all(music);
        sfs::remove_all(elsewhere);
        sfs::create_directory(music);
        sfs::create_directory(elsewhere);
        writeFile(file, taggedFile());
        writeFile(victim, "a file the save must not touch");
        row.plant(leftover, victim, file);
        const Snapshot before = snapshot(leftover);
        const std::vector<std::string> folder = listFolder(music);

        ASSERT_TRUE(saveFile(file).saved());
        EXPECT_TRUE(sink.messages.empty());
        expectSaved(file, Edit{}, audio());
        EXPECT_TRUE(snapshot(leftover) == before) << "the leftover changed";
        EXPECT_EQ(readFile(victim), toBytes("a file the save must not touch"));
        EXPECT_EQ(listFolder(elsewhere), std::vector<std::string>{"victim"});
        EXPECT_EQ(listFolder(music), folder);
        EXPECT_TRUE(sfs::is_regular_file(sfs::symlink_status(file)));
    }
}

TEST(Names, FilesWithOddNamesSave) {
    struct Row {
        const char* name;
        std::string file;
        bool leftover = false;  // a "<name>.temp" is there already
    };
    std::string cyrillic255;
    for (int i = 0; i < 125; ++i) cyrillic255 += "Я";
    cyrillic255 += "a.mp3";
    const Row rows[] = {
        {"spaces", " a song  with spaces .mp3"},
        {"quotes and shell characters", "it's \"quoted\" `x` $HOME;*?.mp3"},
        {"a newline and a carriage return", "line\nbreak\r.mp3"},
        {"bytes that are not UTF-8", "\xff\xfe\x80 bytes.mp3"},
        {"Windows-1251 bytes", "\xcf\xe5\xf1\xed\xff.mp3"},
        {"Cyrillic", "Песня — Исполнитель.mp3"},
        {"a backslash", "a\\b.mp3"},
        {"a leading dash", "-n.mp3"},
        {"a leading dot", ".hidden.mp3"},
        {"250 bytes: the copy's first name just fits", std::string(246, 'a') + ".mp3"},
        {"250 bytes, the first name taken: a short one serves", std::string(246, 'b') + ".mp3",
         true},
        {"251 bytes: the copy's first name is too long", std::string(247, 'c') + ".mp3"},
        {"255 bytes of Cyrillic", cyrillic255},
    };
    TempDir dir;
    RecordingSink sink;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Path folder = dir / std::to_string(++n);
        sfs::create_directory(folder);
        const Path file = folder / row.file;
        writeFile(file, taggedFile());
        ASSERT_TRUE(sfs::exists(file));
        if (row.leftover) writeFile(folder / (row.file + ".temp"), "left");
        const std::vector<std::string> before = listFolder(folder);
        sink.clear();

        EXPECT_TRUE(saveFile(file).saved());
        EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.texts()[0]);
        expectSaved(file, Edit{}, audio());
        EXPECT_EQ(listFolder(folder), before);
    }
}

// ---- Damaged and odd files

TEST(DamagedFiles, ATagSizePastTheEndKeepsTheAudioFoundAfterTheLastCleanFrame) {
    struct Row {
        const char* name;
        Bytes head;     // what comes before the audio
        bool hasTitle;  // the frames before the damage hold the old title
    };
    const std::vector<Bytes> frames = {frame3("TIT2", text0("Old title")),
                                       frame3("TPE1", text0("Old artist"))};
    auto head = [&](int major, std::uint32_t size, std::string_view junk) {
        Mp3Builder b;
        b.raw(tagHeader(major, size));
        if (major == 4)
            b.raw(frame4("TIT2", text0("Old title"))).raw(frame4("TPE1", text0("Old artist")));
        else
            b.raw(frames[0]).raw(frames[1]);
        b.raw(asBytes(junk));
        return b.build();
    };
    Bytes unmasked = tagHeader(3, 0);
    std::fill(unmasked.begin() + 6, unmasked.end(), 0xFF);  // read as 7-bit digits unmasked
    append(unmasked, frames[0]);
    append(unmasked, frames[1]);
    const Row rows[] = {
        {"size 7F 7F 7F 7F, then the audio", head(3, 0x0FFFFFFF, ""), true},
        {"size 7F 7F 7F 7F, junk, then the audio", head(3, 0x0FFFFFFF, "junk!"), true},
        {"a version-4 tag", head(4, 0x0FFFFFFF, "xyz"), true},
        {"size bytes FF FF FF FF", unmasked, true},
        {"no frames at all", tagHeader(3, 0x0FFFFFFF), false},
        {"a size just past the end", head(3, 2000, "junk"), true},
        // Sizes within the file that cover audio frames: bytes after the last frame that are
        // not zero padding are audio, never padded over.
        {"a size that covers half the audio",
         head(3,
              static_cast<std::uint32_t>(frames[0].size() + frames[1].size() + audio(3).size() / 2),
              ""),
         true},
        {"a size that ends with the file",
         head(3, static_cast<std::uint32_t>(frames[0].size() + frames[1].size() + audio(3).size()),
              ""),
         true},
    };
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, Mp3Builder().raw(row.head).raw(audio(3)).build());
        sink.clear();
        const Tags old = readTags(file);
        EXPECT_TRUE(old.read);
        EXPECT_EQ(old.title, row.hasTitle ? "Old title" : "");

        EXPECT_TRUE(saveFile(file).saved());
        EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.texts()[0]);
        expectSaved(file, Edit{}, audio(3));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(DamagedFiles, ATagSizePastTheEndWithoutAnyAudioIsRefusedAndTheFileLeftAsItWas) {
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    const Bytes original = Mp3Builder()
                               .raw(tagHeader(3, 0x0FFFFFFF))
                               .raw(frame3("TIT2", text0("Old title")))
                               .raw(Bytes(3000, 'A'))
                               .id3v1(kOldV1)
                               .build();
    writeFile(file, original);
    for (bool keepTags : {true, false}) {
        SCOPED_TRACE(keepTags ? "keeping the tags" : "removing the tags");
        sink.clear();
        Edit edit;
        edit.keepTags = keepTags;
        const SaveOutcome outcome = saveFile(file, edit);
        EXPECT_TRUE(outcome.read);
        EXPECT_FALSE(outcome.stage1);
        EXPECT_FALSE(outcome.stage2);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].textRussian.find("повреждён"), std::string::npos);
        EXPECT_NE(sink.messages[0].textRussian.find(file.string()), std::string::npos);
        EXPECT_NE(sink.messages[0].textEnglish.find("damaged"), std::string::npos);
        EXPECT_EQ(sink.messages[0].icon, MessageIcon::Critical);
        EXPECT_TRUE(bytesEqual(original, readFile(file)));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(DamagedFiles, AFrameThatRunsPastTheTagKeepsTheFramesBeforeItAndTheAudio) {
    struct Row {
        const char* name;
        int major;
        Bytes frames;
    };
    // TPE1 (TP1 in 2.2) claims far more than the tag holds.
    Bytes damaged3 = frame3("TIT2", text0("Old title"));
    append(damaged3, asBytes(std::string_view("TPE1\x00\xFF\xFF\xF0\x00\x00", 10)));
    append(damaged3, text0("Old artist"));
    Bytes damaged4 = frame4("TIT2", text0("Old title"));
    append(damaged4, asBytes(std::string_view("TPE1\x00\x7F\x7F\x7F\x00\x00", 10)));
    append(damaged4, text0("Old artist"));
    Bytes damaged2 = frame2("TT2", text0("Old title"));
    append(damaged2, asBytes(std::string_view("TP1\xFF\xFF\xFF", 6)));
    append(damaged2, text0("Old artist"));
    const Row rows[] = {
        {"version 2.3", 3, damaged3}, {"version 2.4", 4, damaged4}, {"version 2.2", 2, damaged2}};
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes area = row.frames;
        area.resize(area.size() + 30, 0);
        writeFile(file, Mp3Builder()
                            .raw(tagHeader(row.major, static_cast<std::uint32_t>(area.size())))
                            .raw(area)
                            .raw(audio())
                            .id3v1(kOldV1)
                            .build());
        sink.clear();
        const Tags old = readTags(file);
        EXPECT_TRUE(old.read);
        EXPECT_EQ(old.title, "Old title");
        EXPECT_EQ(old.artist, "");

        EXPECT_TRUE(saveFile(file).saved());
        EXPECT_TRUE(sink.messages.empty());
        expectSaved(file, Edit{}, audio());
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(OddFiles, AFifoIsReadAtOnceWithoutATagAndRefusedBySaves) {
    TempDir dir;
    const Path fifo = dir / "x.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << tsm::systemMessage(errno);
    // In a child, so that an open or a read that blocks fails the test instead of hanging it.
    const ChildResult child = runChild(
        [&](const Report& report) {
            RecordingSink sink;
            MPEGHeader mpeg;
            const auto header = mpeg.LoadHeader(fifo, 1);
            report.sendFlag(header.ok() && *header);
            clsID3v1 v1;
            report.sendFlag(v1.HasTag(fifo));
            Edit edit;
            sendOutcome(report, saveFile(fifo, edit), sink);
            sink.clear();
            edit.keepTags = false;
            sendOutcome(report, saveFile(fifo, edit), sink);
            return 0;
        },
        30);
    ASSERT_FALSE(child.timedOut) << "reading or saving a FIFO blocked";
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    ASSERT_GE(child.values.size(), 2u);
    EXPECT_EQ(child.values[0], "0") << "an MPEG header in a FIFO";
    EXPECT_EQ(child.values[1], "0") << "an ID3v1 tag in a FIFO";
    const std::vector<std::string> rest(child.values.begin() + 2, child.values.end());
    const auto keep = parseOutcome(rest);
    ASSERT_TRUE(keep);
    const auto remove = parseOutcome(keep->more);
    ASSERT_TRUE(remove);
    for (const ChildSave* save : {&*keep, &*remove}) {
        EXPECT_FALSE(save->outcome.read);
        EXPECT_FALSE(save->outcome.hadV2);
        EXPECT_FALSE(save->outcome.hadV1);
        EXPECT_FALSE(save->outcome.stage1);
        EXPECT_FALSE(save->outcome.stage2);
        ASSERT_EQ(save->messages.size(), 1u);
        EXPECT_NE(save->messages[0].textRussian.find("x.mp3"), std::string::npos);
    }
    EXPECT_TRUE(sfs::is_fifo(sfs::symlink_status(fifo)));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"x.mp3"});
}

TEST(OddFiles, TinyFilesReadCleanlyAndSavesNeverLoseThem) {
    struct Row {
        const char* name;
        Bytes bytes;
        bool hasV1;
    };
    Bytes tagOf127(127, 'x');
    std::copy_n("TAG", 3, tagOf127.begin());
    const Bytes frame = audio(1);
    const Row rows[] = {
        {"0 bytes", {}, false},
        {"9 bytes: an ID3v2 header cut short",
         toBytes(std::string_view("ID3\x03\x00\x00\x00\x00\x05", 9)), false},
        {"10 bytes: an ID3v2 header of size 0", tagHeader(3, 0), false},
        {"127 bytes beginning with TAG", tagOf127, false},
        {"128 bytes: an ID3v1 record", id3v1Record(V1{.title = "Tiny"}), true},
        {"128 bytes of audio", Bytes(frame.begin(), frame.begin() + 128), false},
    };
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "tiny.mp3";
    for (const Row& row : rows) {
        for (bool keepTags : {true, false}) {
            SCOPED_TRACE(std::string(row.name) +
                         (keepTags ? ", keeping the tags" : ", removing them"));
            writeFile(file, row.bytes);
            sink.clear();
            const Tags old = readTags(file);
            EXPECT_TRUE(old.read);
            EXPECT_FALSE(old.hasV2);
            EXPECT_EQ(old.hasV1, row.hasV1);
            if (row.hasV1) {
                EXPECT_EQ(old.v1Title, "Tiny");
            }

            Edit edit;
            edit.keepTags = keepTags;
            const SaveOutcome outcome = saveFile(file, edit);
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"tiny.mp3"});
            if (!outcome.saved()) {
                // A refusal is fine when it says so and leaves the file as it was.
                EXPECT_EQ(sink.messages.size(), 1u);
                EXPECT_TRUE(bytesEqual(row.bytes, readFile(file)));
                continue;
            }
            EXPECT_TRUE(sink.messages.empty());
            const Bytes kept = row.hasV1 ? Bytes{} : row.bytes;
            if (keepTags) {
                expectSaved(file, edit, kept);
            } else {
                const Tags now = readTags(file);
                EXPECT_FALSE(now.hasV2);
                EXPECT_FALSE(now.hasV1);
                // The file keeps what is not a tag; an empty ID3v2 header is a tag.
                const Bytes left = readFile(file);
                if (row.hasV1) {
                    EXPECT_EQ(left.size(), row.bytes.size() - 128);
                } else if (id3v2::parseHeader(row.bytes)) {
                    EXPECT_TRUE(left.empty());
                } else {
                    EXPECT_TRUE(bytesEqual(row.bytes, left));
                }
            }
        }
    }
}

TEST(OddFiles, APictureOf256MegabytesIsRefusedWithoutReadingIt) {
    TempDir dir;
    const Path picture = dir / "huge.jpg";
    {
        const int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 28), 0);  // sparse: no space on the disk
        ::close(fd);
    }
    clsID3v2 s2;
    const auto set = s2.set_PictureIN(picture);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().code, EFBIG);
    EXPECT_NE(set.error().description.find("huge.jpg"), std::string::npos);
    EXPECT_NE(set.error().description.find("too large"), std::string::npos);
}

// The largest picture set_PictureIN takes still makes a tag of 2^28 bytes or more, which has no
// size field: the save refuses it. This reads and renders a 256 MB picture (about 1 GB at the
// peak under the sanitizers, a second or two), the only way to reach that refusal through a save.
TEST(OddFiles, ATagOf256MegabytesIsRefusedAndTheFileLeftAsItWas) {
    TempDir dir;
    RecordingSink sink;
    const Path picture = dir / "huge.jpg";
    {
        const int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "\xFF\xD8\xFF\xE0", 4), 4);
        ASSERT_EQ(::ftruncate(fd, (off_t{1} << 28) - 1), 0);
        ::close(fd);
    }
    const Path file = dir / "song.mp3";
    const Bytes original = taggedFile();
    writeFile(file, original);
    Edit edit;
    edit.picture = picture;
    const SaveOutcome outcome = saveFile(file, edit);
    EXPECT_FALSE(outcome.stage1);
    EXPECT_FALSE(outcome.stage2);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].textRussian.find("256 МБ"), std::string::npos)
        << sink.messages[0].textRussian;
    EXPECT_NE(sink.messages[0].textRussian.find(file.string()), std::string::npos);
    EXPECT_NE(sink.messages[0].textEnglish.find("256 MB"), std::string::npos);
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(bytesEqual(original, readFile(file)));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"huge.jpg", "song.mp3"}));
}

// ---- Padding

TEST(Padding, SavingAgainAndAgainNeverMakesAFileGrow) {
    struct Row {
        const char* name;
        Bytes file;
        std::string comment;  // what the old tag's comment reads as
    };
    const std::string longComment(200, 'c');  // its size differs in 7-bit and plain form
    Bytes comm{0};
    append(comm, "eng");
    comm.push_back(0);
    append(comm, longComment);
    auto legacy = [&](std::size_t zeros) {
        return Mp3Builder()
            .id3v2(3, {frame3SevenBit("TIT2", text0("Old title")), frame3SevenBit("COMM", comm)})
            .zeros(zeros)
            .raw(audio())
            .id3v1(kOldV1)
            .build();
    };
    const Row rows[] = {
        {"a file of other programs", taggedFile(), ""},
        {"a version-4 tag with padding",
         Mp3Builder()
             .id3v2(4, {frame4("TIT2", text0("Old title")), frame4("COMM", comm)}, 500)
             .raw(audio())
             .id3v1(kOldV1)
             .build(),
         longComment},
        {"earlier versions: 7-bit sizes, 99 zero bytes outside the tag", legacy(99), longComment},
        {"earlier versions, saved three times", legacy(3 * 99), longComment},
        {"no tag at all", audio(), ""},
    };
    TempDir dir;
    RecordingSink sink;
    const Path file = dir / "song.mp3";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.file);
        EXPECT_EQ(readTags(file).comment, row.comment);

        ASSERT_TRUE(saveFile(file).saved());
        const Bytes first = readFile(file);
        expectSaved(file, Edit{}, audio());
        const auto header = id3v2::parseHeader(ByteView(first).first(10));
        ASSERT_TRUE(header);
        const std::size_t tagEnd = 10 + header->size;
        EXPECT_EQ(first.size(), tagEnd + audio().size() + 128) << "nothing between tag and audio";
        EXPECT_TRUE(std::all_of(first.begin() + static_cast<std::ptrdiff_t>(tagEnd - 99),
                                first.begin() + static_cast<std::ptrdiff_t>(tagEnd),
                                [](std::uint8_t b) { return b == 0; }))
            << "the tag ends in 99 zero bytes of padding";
        for (int again = 2; again <= 4; ++again) {
            SCOPED_TRACE("save " + std::to_string(again));
            ASSERT_TRUE(saveFile(file).saved());
            EXPECT_TRUE(bytesEqual(first, readFile(file)));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The system's words for the errors that saves report, as the C library gives them, from any
// thread: the messages of a save on a job's thread read as those of the window's own.
TEST(SystemMessage, GivesTheLibrarysWordsForAnErrorNumber) {
    const struct {
        int code;
        const char* words;
    } rows[] = {
        {ENOSPC, "No space left on device"}, {EACCES, "Permission denied"},
        {EIO, "Input/output error"},         {ENAMETOOLONG, "File name too long"},
        {99999, "Unknown error 99999"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(systemMessage(row.code), row.words);
        std::string onThread;
        std::thread([&] { onThread = systemMessage(row.code); }).join();
        EXPECT_EQ(onThread, row.words);
    }
    EXPECT_EQ(systemError(EIO, "/music/a.mp3").description, "/music/a.mp3: Input/output error");
}

}  // namespace
}  // namespace tsm::test
