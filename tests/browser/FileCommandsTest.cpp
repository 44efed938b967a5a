// The file commands on real folders: the new folder's name rules and refusals, the clipboard's
// items, Paste (copies and moves of files, folder trees and links, the replace question, merged
// folders, the refusals, copies of a free name, cancel, progress, failures of every step, a full
// disk, a folder the user may not write, another file system, names that are not UTF-8) and
// Delete through the desktop's trash in a temporary home.

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "browser/FileCommands.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

namespace tsm::browser {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The byte 0xff occurs in no valid UTF-8 text, so a name that went through a lossy text conversion
// on its way would no longer match this one.
const std::string kBadName = "bad\xff.mp3";  // not UTF-8

std::string contents(const fs::path& path) {
    const Bytes bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Makes the missing parent folders too, so a test can lay out a whole tree by naming just its
// files. Folders that exist already are no error.
void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    test::writeFile(path, text);
}

// Every entry below a folder, sorted: "name/" a folder, "name -> where" a link, "name=text" a file.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> out;
    // With the error code the walk does not throw: a folder that is missing or cannot be read ends
    // it, and the result holds what was found until then.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).native();
        // Links are tested first because is_directory follows them: a link to a folder would be
        // listed as a folder, and a dangling one would be read as a file.
        if (it->is_symlink())
            out.push_back(name + " -> " + fs::read_symlink(it->path()).native());
        else if (it->is_directory())
            out.push_back(name + "/");
        else
            out.push_back(name + "=" + contents(it->path()));
    }
    // The iterator gives entries in no set order. Sorting by bytes puts capitals before small
    // letters, so "Album/CD 2/" comes before "Album/a.mp3=..." in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

// The permission bits of the entry itself, a link not followed. The mask drops the file type:
// 0100640 becomes 0640. A missing path gives 0, which no expected mode here equals.
std::uint32_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The inode number stays the same through a rename and differs for a copy that exists beside its
// source, so it tells the two ways of moving apart. Numbers are comparable within one file system
// only; 0 stands for a missing path.
std::uint64_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t currentUmask() {
    // The mask can be read only by setting it, hence the second call that puts it back. It belongs
    // to the whole process, so a file made by another thread in between would get unmasked
    // permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The answers and the cancel flag of a Paste, and what it asked and told.
struct Script {
    std::deque<ReplaceAnswer> answers;  // when none is left: No
    // Looked at after each progress report. Once it gives true, `cancel` stays set, and nothing
    // here clears it: a further Paste with the same Script starts out cancelled.
    std::function<bool(const PasteProgress&)> cancelAfter;
    std::vector<Conflict> asked;
    std::vector<PasteProgress> told;
    bool cancel = false;
    bool asks = true;  // false: no question callback at all

    // The callbacks hold a pointer to this object, so the Script must stay in place and alive
    // until the Paste has returned.
    PasteCallbacks callbacks() {
        PasteCallbacks c;
        if (asks) {
            c.askReplace = [this](const Conflict& conflict) {
                asked.push_back(conflict);
                // The question is recorded before the queue is looked at, so an unexpected one
                // shows in `asked` even when no answer was prepared for it.
                if (answers.empty()) return ReplaceAnswer::No;
                const ReplaceAnswer a = answers.front();
                answers.pop_front();
                return a;
            };
        }
        c.progress = [this](const PasteProgress& p) {
            told.push_back(p);
            if (cancelAfter && cancelAfter(p)) cancel = true;
        };
        c.cancelled = [this] { return cancel; };
        return c;
    }
};

// Cut (Move) or Copy of `items`, then Paste into `target`.
PasteOutcome pasteAs(ClipAction action, const std::vector<fs::path>& items, const fs::path& target,
                     Script& script) {
    Clipboard board;
    // The conditional only picks the call to make; either one replaces the contents of the fresh
    // clipboard with `items`.
    action == ClipAction::Move ? board.Cut(items) : board.Copy(items);
    return paste(board, target, script.callbacks(), "English");
}

// Failures keep the order in which the Paste reported them, so the expected lists in the tests
// check that order and the number of failures as well as their kinds.
std::vector<PasteProblem> problems(const PasteOutcome& outcome) {
    std::vector<PasteProblem> out;
    for (const PasteFailure& f : outcome.failures) out.push_back(f.problem);
    return out;
}

// The same for the errno values, for tests where the system's reason matters more than the kind of
// problem.
std::vector<int> codes(const PasteOutcome& outcome) {
    std::vector<int> out;
    for (const PasteFailure& f : outcome.failures) out.push_back(f.error.code);
    return out;
}

// Whether a temporary file of a copy was left behind anywhere below `folder`.
bool hasLeftovers(const fs::path& folder) {
    // The entries also carry file contents and link targets, so the marker must not occur in those
    // either, or a test would report a temporary file that is not there.
    for (const std::string& entry : tree(folder))
        if (entry.find(".tsm-paste-") != std::string::npos) return true;
    return false;
}

// Gives each test two sibling folders in one temporary folder, hence on one file system, where a
// move can be a plain rename. `tmp` is declared before `from` and `to` because they are built from
// it, and members are initialised in the order of declaration.
class PasteTest : public ::testing::Test {
protected:
    PasteTest() {
        fs::create_directories(from);
        fs::create_directories(to);
    }

    // Uses the fixture's clipboard and script. Calling it again pastes the same clipboard once
    // more, and `asked` and `told` go on growing over the calls.
    PasteOutcome run(const fs::path& target, std::string_view language = "English") {
        return paste(clip, target, script.callbacks(), language);
    }

    TempDir tmp;
    const fs::path from = tmp / "from";
    const fs::path to = tmp / "to";
    Clipboard clip;
    Script script;
};

// ---- The clipboard

TEST(Clipboard, CutAndCopyTakeTheItemsAsTheyAreAndReplaceWhatWasThere) {
    Clipboard clip;
    EXPECT_FALSE(clip.hasFiles());

    // The final separator of "/music/Album/" is dropped, while the root, which is nothing but a
    // separator, must stay. Letter case and bytes that are not UTF-8 come back unchanged.
    clip.Copy({"/music/Album/", "/music/Song.MP3", "/music/" + kBadName, "/"});
    EXPECT_TRUE(clip.hasFiles());
    EXPECT_EQ(clip.action(), ClipAction::Copy);
    EXPECT_EQ(clip.ClipFiles(), (std::vector<fs::path>{"/music/Album", "/music/Song.MP3",
                                                       "/music/" + kBadName, "/"}));

    // A new Cut replaces both the list and the action of the Copy before it, and drops any number
    // of final separators, here two.
    clip.Cut({"/other/Folder//"});
    EXPECT_EQ(clip.action(), ClipAction::Move);
    EXPECT_EQ(clip.ClipFiles(), std::vector<fs::path>{"/other/Folder"});

    // An empty list is taken as well: it clears the files of the earlier Cut and sets the action,
    // so no stale Move is left behind.
    clip.Copy({});
    EXPECT_FALSE(clip.hasFiles());
    EXPECT_EQ(clip.action(), ClipAction::Copy);
}

// ---- New folder

struct NewFolderRun {
    // What the user types, one entry for each time the name is asked for; nullopt is the Cancel
    // button.
    std::deque<std::optional<std::string>> answers;
    // The names that were refused because the list already shows them, in the order they were
    // typed.
    std::vector<std::string> taken;

    NewFolderOutcome operator()(const fs::path& folder, const std::vector<std::string>& items,
                                std::string_view language = "Russian") {
        auto ask = [this]() -> std::optional<std::string> {
            // Running out of answers counts as Cancel, so a test with too few of them ends with a
            // wrong status instead of asking forever.
            if (answers.empty()) return std::nullopt;
            auto a = answers.front();
            answers.pop_front();
            return a;
        };
        return newFolder(
            folder, items, ask, [this](const std::string& n) { taken.push_back(n); }, language);
    }
};

TEST(NewFolder, ANameOfAnItemInAnyLetterCaseIsAskedForAgain) {
    TempDir tmp;
    fs::create_directory(tmp / "Новая папка");
    put(tmp / "Song.mp3", "x");
    // Only the names in this list lead to another question. The first two answers differ from them
    // in letter case alone, one in Cyrillic and one in Latin, so a comparison that folds ASCII
    // only would let the first through.
    const std::vector<std::string> items = {"Новая папка", "Song.mp3"};
    NewFolderRun run{{"новая папка", "SONG.MP3", "Сборник"}, {}};

    const NewFolderOutcome out = run(tmp.path(), items);
    EXPECT_EQ(run.taken, (std::vector<std::string>{"новая папка", "SONG.MP3"}));
    ASSERT_EQ(out.status, NewFolderStatus::Created) << out.error.description;
    EXPECT_EQ(out.name, "Сборник");
    EXPECT_EQ(out.folder, tmp / "Сборник");
    EXPECT_TRUE(fs::is_directory(tmp / "Сборник"));
    // The folder gets full permissions less the user's mask: with a mask of 022 that is 0755.
    EXPECT_EQ(modeOf(tmp / "Сборник"), 0777u & ~currentUmask());
    // Where letter case counts, the refused spelling is a name of its own, and its absence shows
    // that nothing was made before the accepted answer.
    EXPECT_FALSE(fs::exists(tmp / "новая папка"));
}

TEST(NewFolder, CancelOrAnEmptyAnswerMakesNothing) {
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        TempDir tmp;
        NewFolderRun run{{answer, "never asked"}, {}};
        const NewFolderOutcome out = run(tmp.path(), {});
        EXPECT_EQ(out.status, NewFolderStatus::Cancelled);
        // Of the two answers one is left, so the name was asked for once: an empty answer ends the
        // command and is not asked about again.
        EXPECT_EQ(run.answers.size(), 1u);
        // The temporary folder holds this one entry by itself; the run added nothing to it.
        EXPECT_EQ(tree(tmp.path()), std::vector<std::string>{"private/"});
    }
}

TEST(NewFolder, ANameThatCannotBeMadeGivesTheReasonAndMakesNothing) {
    TempDir tmp;
    put(tmp / ".hidden", "a file the list does not show");
    fs::create_directory(tmp / "shown-elsewhere");
    const std::vector<std::string> before = tree(tmp.path());
    struct Case {
        const char* what;
        // A std::string and not a C string, since the NUL case needs its length given: "a\0b" with
        // length 3 keeps all three bytes, where a C string would end after "a".
        std::string name;
        int code;
    };
    // The first four names are refused as names, the fifth for its length, as 300 bytes are more
    // than the 255 that Linux file systems commonly allow. The last two exist on the disk but not
    // in the list passed below, so they fail when the folder is made instead of being asked for
    // again.
    const std::vector<Case> cases = {
        {"a slash", "a/b", EINVAL},
        {"a NUL", std::string("a\0b", 3), EINVAL},
        {"dot", ".", EINVAL},
        {"dot dot", "..", EINVAL},
        {"too long", std::string(300, 'x'), ENAMETOOLONG},
        {"a hidden file", ".hidden", EEXIST},
        {"a folder not in the list", "shown-elsewhere", EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFolderRun run{{c.name}, {}};
        const NewFolderOutcome out = run(tmp.path(), {"other"});
        EXPECT_EQ(out.status, NewFolderStatus::Failed);
        EXPECT_EQ(out.error.code, c.code);
        EXPECT_FALSE(out.error.description.empty());
        // Compared for each case, so a name such as "a/b" that left a partial result behind would
        // be noticed at once, under its own trace.
        EXPECT_EQ(tree(tmp.path()), before);
    }
    // The wording itself is left open; what counts is that the same failure reads differently in
    // the two languages.
    const auto english = createFolder(tmp.path(), "a/b", "English");
    const auto russian = createFolder(tmp.path(), "a/b", "Russian");
    ASSERT_FALSE(english.ok());
    ASSERT_FALSE(russian.ok());
    EXPECT_NE(english.error().description, russian.error().description);
}

// ---- A file system of the test's own

// Runs `body` in a child (as nobody when the tests run as root) in a mount namespace of its own,
// with a tmpfs mounted at `folder` (`options`, `flags` of mount(2)); gone when the child ends.
// Gives "skip: why" where the machine allows no such namespace.
std::string inOwnTmpfs(const fs::path& folder, const std::string& options, unsigned long flags,
                       const std::function<std::string()>& body) {
    std::string why;
    const auto out = test::runUnprivileged(
        [&]() -> std::string {
            // The ids are read before unshare: inside the new user namespace, until the maps are
            // written, the process sees the overflow id in place of its own.
            const std::string uid = std::to_string(::geteuid());
            const std::string gid = std::to_string(::getegid());
            // The new user namespace comes together with the mount namespace because it gives an
            // ordinary user the right to mount there.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("skip: unshare: ") + tsm::systemMessage(errno);
            // Giving up root made the process undumpable, and its /proc files root's.
            ::prctl(PR_SET_DUMPABLE, 1);
            // One write(2) each, on a file that is not truncated, as the kernel asks.
            for (const auto& [file, text] :
                 {std::pair<const char*, std::string>{"/proc/self/setgroups", "deny"},
                  {"/proc/self/uid_map", "0 " + uid + " 1"},
                  {"/proc/self/gid_map", "0 " + gid + " 1"}}) {
                // The order of the three files matters: the kernel lets an unprivileged process
                // write gid_map only after setgroups is denied. Each map holds one line of one id,
                // so user 1000 writes "0 1000 1" and is root inside the namespace.
                const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) ==
                                                    static_cast<ssize_t>(text.size());
                if (fd >= 0) ::close(fd);
                if (!written)
                    return std::string("skip: ") + file + ": " + tsm::systemMessage(errno);
            }
            // The whole mount tree is made private first, so that the tmpfs mounted next does not
            // spread to the namespace the tests run in.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags,
                        options.c_str()) != 0)
                return std::string("skip: mount: ") + tsm::systemMessage(errno);
            // The body runs in the child, where a failed expectation would not reach the test. It
            // has to put all it found into its string, which the caller compares.
            return body();
        },
        why);
    // Without a result the child could not be run at all. That gets the same "skip" prefix as the
    // refusals above, so callers test for one thing.
    return out ? *out : "skip: " + why;
}

// The system's refusals, each in a child: a folder the user may not write, a read-only file
// system.
TEST(NewFolder, TheSystemsRefusalComesWithItsErrno) {
    TempDir tmp;
    // The child may run as another user, who has to get through the temporary folder to reach the
    // folders under test; otherwise the refusal would come from the wrong place.
    test::openToOthers(tmp.path());
    const fs::path locked = tmp / "read-only";
    const fs::path mounted = tmp / "mounted";
    for (const fs::path& folder : {locked, mounted}) {
        fs::create_directory(folder);
        test::openToOthers(folder);
    }
    test::ReadOnlyFolder readOnly(locked);
    // Gives a callable for the child. It holds its own copy of the path, so it does not depend on
    // the argument after makeIn has returned, and it reports the errno as text.
    auto makeIn = [](const fs::path& shown) {
        return [shown] {
            const auto made = createFolder(shown, "Новая папка", "Russian");
            return made.ok() ? std::string("made") : std::to_string(made.error().code);
        };
    };
    std::string why;
    const auto denied = test::runUnprivileged(makeIn(locked), why);
    const std::string readOnlyFileSystem =
        inOwnTmpfs(mounted, "size=64k", MS_RDONLY, makeIn(mounted));

    // Each of the two refusals is checked if its child could run. The skips stand at the end
    // because GTEST_SKIP leaves the test at once: placed here, one missing arrangement would hide
    // the result of the other.
    if (denied) {
        EXPECT_EQ(*denied, std::to_string(EACCES));
    }
    if (!readOnlyFileSystem.starts_with("skip")) {
        EXPECT_EQ(readOnlyFileSystem, std::to_string(EROFS));
    }
    EXPECT_TRUE(fs::is_empty(locked));
    // Seen from the test's own namespace this is the plain folder under the mount, so the check
    // also shows that the tmpfs stayed in the child.
    EXPECT_TRUE(fs::is_empty(mounted));
    if (!denied) GTEST_SKIP() << why;
    if (readOnlyFileSystem.starts_with("skip")) GTEST_SKIP() << readOnlyFileSystem;
}

// ---- Paste

TEST_F(PasteTest, CopiesFilesFolderTreesAndLinksWithTheirModesAndTimes) {
    put(from / "song.mp3", "song");
    fs::permissions(from / "song.mp3", fs::perms(0640));
    // 400 days back, far from the time of the test, so that a copy which merely got the current
    // time cannot pass the comparison below.
    const auto longAgo = fs::last_write_time(from / "song.mp3") - std::chrono::hours(24 * 400);
    fs::last_write_time(from / "song.mp3", longAgo);
    put(from / "Album" / "a.mp3", "a");
    put(from / "Album" / "CD 2" / "b.mp3", "b");
    fs::create_directories(from / "Album" / "empty");
    fs::permissions(from / "Album" / "CD 2", fs::perms(0750));
    // One link with a relative target and one whose target does not exist. Both must arrive as
    // links with the same text; following the second one would fail.
    fs::create_symlink("song.mp3", from / "link.mp3");
    fs::create_symlink("/nowhere/at/all", from / "dangling");
    clip.Copy({from / "song.mp3", from / "Album/", from / "link.mp3", from / "dangling"});
    // Everything in `from` is on the clipboard, so this one list describes both what `to` must
    // hold afterwards and what `from` must still hold.
    const std::vector<std::string> source = tree(from);

    const PasteOutcome out = run(to);
    EXPECT_TRUE(out.failures.empty());
    EXPECT_FALSE(out.cancelled);
    EXPECT_EQ(out.pasted, (std::vector<fs::path>{to / "song.mp3", to / "Album", to / "link.mp3",
                                                 to / "dangling"}));
    EXPECT_EQ(tree(to), source);
    EXPECT_EQ(tree(from), source);
    EXPECT_EQ(modeOf(to / "song.mp3"), 0640u);
    EXPECT_EQ(modeOf(to / "Album" / "CD 2"), 0750u);
    EXPECT_EQ(fs::last_write_time(to / "song.mp3"), longAgo);
    EXPECT_TRUE(fs::is_symlink(to / "link.mp3"));
    EXPECT_TRUE(script.asked.empty());
    // A Copy stays on the clipboard after the Paste and can be pasted again.
    EXPECT_TRUE(clip.hasFiles());

    // Every entry counted, done counts that never go back, and all of it done at the end.
    ASSERT_FALSE(script.told.empty());
    // Neighbouring reports may be equal but not fall, in entries or in bytes.
    for (std::size_t i = 1; i < script.told.size(); ++i) {
        EXPECT_GE(script.told[i].itemsDone, script.told[i - 1].itemsDone);
        EXPECT_GE(script.told[i].bytesDone, script.told[i - 1].bytesDone);
    }
    const PasteProgress& last = script.told.back();
    EXPECT_EQ(last.itemsTotal, 8u);  // song.mp3, Album, a.mp3, CD 2, b.mp3, empty and the links
    EXPECT_EQ(last.itemsDone, last.itemsTotal);
    // "song" has 4 bytes and "a" and "b" 1 each, 6 in all; folders and links add to the entries
    // but not to the bytes.
    EXPECT_EQ(last.bytesTotal, 6u);
    EXPECT_EQ(last.bytesDone, last.bytesTotal);
}

TEST_F(PasteTest, MoveRenamesOnOneFileSystemAndASecondPasteFindsEverySourceGone) {
    put(from / "song.mp3", "song");
    put(from / "Album" / "CD 1" / "a.mp3", "a");
    // Taken before the move, to be compared with the folder's inode at its new place: a folder
    // that was made anew and filled would have another one.
    const std::uint64_t albumInode = inodeOf(from / "Album");
    clip.Cut({from / "song.mp3", from / "Album"});

    const PasteOutcome first = run(to);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(tree(to), (std::vector<std::string>{"Album/", "Album/CD 1/", "Album/CD 1/a.mp3=a",
                                                  "song.mp3=song"}));
    EXPECT_TRUE(fs::is_empty(from));
    EXPECT_EQ(inodeOf(to / "Album"), albumInode) << "a folder moves in one rename";
    // The Cut list is still there after the move. An assertion, because the second Paste below has
    // nothing to show without it.
    ASSERT_TRUE(clip.hasFiles());

    const PasteOutcome second = run(to);
    // One failure for each item of the clipboard, in its order: the first missing source does not
    // end the Paste.
    EXPECT_EQ(problems(second), (std::vector<PasteProblem>{PasteProblem::SourceMissing,
                                                           PasteProblem::SourceMissing}));
    ASSERT_EQ(second.failures.size(), 2u);
    EXPECT_EQ(second.failures[0].source, from / "song.mp3");
    EXPECT_EQ(second.failures[1].source, from / "Album");
    EXPECT_TRUE(second.pasted.empty());
    // The four entries of the first Paste; the second neither removed nor doubled any of them.
    EXPECT_EQ(tree(to).size(), 4u);
}

TEST_F(PasteTest, TheReplaceQuestionDecidesAndNothingIsReplacedUnasked) {
    struct Case {
        const char* what;
        ClipAction action;
        std::optional<ReplaceAnswer> answer;  // nullopt: no question callback at all
        std::string song;                     // what to/song.mp3 holds afterwards
        bool songStaysInSource;
        bool laterItemPasted;
        bool cancelled;
    };
    // Each row pastes song.mp3, which is in the way of an old one, and then later.mp3, which is
    // not. The second file shows whether the Paste went on: it does after Yes and No and without a
    // callback, and stops after Cancel.
    const std::vector<Case> cases = {
        {"copy, yes", ClipAction::Copy, ReplaceAnswer::Yes, "new", true, true, false},
        {"copy, no", ClipAction::Copy, ReplaceAnswer::No, "old", true, true, false},
        {"copy, cancel", ClipAction::Copy, ReplaceAnswer::Cancel, "old", true, false, true},
        {"copy, nobody asked", ClipAction::Copy, std::nullopt, "old", true, true, false},
        {"move, yes", ClipAction::Move, ReplaceAnswer::Yes, "new", false, true, false},
        {"move, no", ClipAction::Move, ReplaceAnswer::No, "old", true, true, false},
        {"move, cancel", ClipAction::Move, ReplaceAnswer::Cancel, "old", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets fresh folders of its own and does not use the fixture's, since the moves
        // and replacements of one row would spoil the next.
        TempDir dir;
        put(dir / "from" / "song.mp3", "new");
        put(dir / "from" / "later.mp3", "later");
        put(dir / "to" / "song.mp3", "old");
        Script answers;
        if (c.answer)
            answers.answers = {*c.answer};
        else
            answers.asks = false;

        const PasteOutcome out = pasteAs(
            c.action, {dir / "from" / "song.mp3", dir / "from" / "later.mp3"}, dir / "to", answers);
        if (c.answer) {
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].source, dir / "from" / "song.mp3");
            EXPECT_EQ(answers.asked[0].target, dir / "to" / "song.mp3");
        }
        EXPECT_EQ(contents(dir / "to" / "song.mp3"), c.song);
        EXPECT_EQ(fs::exists(dir / "from" / "song.mp3"), c.songStaysInSource);
        EXPECT_EQ(fs::exists(dir / "to" / "later.mp3"), c.laterItemPasted);
        EXPECT_EQ(out.cancelled, c.cancelled);
        EXPECT_TRUE(out.failures.empty());
        // A file counts as skipped when it was left alone and the Paste went on: "copy, no" and
        // "copy, nobody asked" give 1. Yes gives 0 because the file was placed, and Cancel gives 0
        // although the old file is still there.
        EXPECT_EQ(out.skipped.size(), c.song == "old" && !c.cancelled ? 1u : 0u);
        EXPECT_FALSE(hasLeftovers(dir.path()));
    }
}

// Cancel pressed while the work goes on, just before a file in the way: the Paste stops there
// without asking, and nothing is replaced.
TEST_F(PasteTest, AfterCancelNothingIsAskedNorReplaced) {
    put(from / "1.mp3", "first");
    put(from / "2.mp3", "new");
    put(to / "2.mp3", "old");
    clip.Copy({from / "1.mp3", from / "2.mp3"});
    // Yes is ready on purpose: if the question were asked after the cancel, the old file would be
    // replaced and the tree below would differ.
    script.answers = {ReplaceAnswer::Yes};
    // The first file is done; the second is about to be placed.
    script.cancelAfter = [&](const PasteProgress& p) {
        return p.current == from / "2.mp3" && p.itemsDone == 1;
    };
    const PasteOutcome out = run(to);
    // The progress report sets the cancel flag, and the flag has to be looked at between that
    // report and the question.
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(tree(to), (std::vector<std::string>{"1.mp3=first", "2.mp3=old"}));
    EXPECT_FALSE(hasLeftovers(to));
}

TEST_F(PasteTest, YesToAllAndNoToAllAnswerTheRestOfThePaste) {
    for (const ReplaceAnswer answer : {ReplaceAnswer::YesToAll, ReplaceAnswer::NoToAll}) {
        TempDir dir;
        std::vector<fs::path> items;
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) {
            put(dir / "from" / name, "new");
            put(dir / "to" / name, "old");
            items.push_back(dir / "from" / name);
        }
        Script answers;
        // One answer for three files in the way. A second question would find the queue empty and
        // get No, so with YesToAll the later files would keep "old", and the count of questions
        // would be wrong in both rounds.
        answers.answers = {answer};
        (void)pasteAs(ClipAction::Copy, items, dir / "to", answers);
        EXPECT_EQ(answers.asked.size(), 1u);
        const std::string expected = answer == ReplaceAnswer::YesToAll ? "new" : "old";
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
            EXPECT_EQ(contents(dir / "to" / name), expected) << name;
    }
}

TEST_F(PasteTest, AFolderOntoAFolderMergesAskingForEachFileInTheWay) {
    for (const ClipAction action : {ClipAction::Copy, ClipAction::Move}) {
        SCOPED_TRACE(action == ClipAction::Copy ? "copy" : "move");
        TempDir dir;
        const fs::path source = dir / "from" / "Album";
        put(source / "a.mp3", "new a");
        put(source / "b.mp3", "new b");
        put(source / "CD 2" / "c.mp3", "new c");
        put(source / "CD 2" / "d.mp3", "new d");
        put(dir / "to" / "Album" / "a.mp3", "old a");
        put(dir / "to" / "Album" / "keep.txt", "keep");
        put(dir / "to" / "Album" / "CD 2" / "c.mp3", "old c");
        Script answers;
        // The answers are handed out in the order of the questions, so the file in the subfolder
        // must come before the one beside it. In the other order the two answers would change
        // places and the tree below would not match.
        answers.answers = {ReplaceAnswer::Yes, ReplaceAnswer::No};  // CD 2/c.mp3, then a.mp3

        const PasteOutcome out = pasteAs(action, {source}, dir / "to", answers);
        EXPECT_TRUE(out.failures.empty());
        ASSERT_EQ(answers.asked.size(), 2u);
        EXPECT_EQ(answers.asked[0].target, dir / "to" / "Album" / "CD 2" / "c.mp3");
        EXPECT_EQ(answers.asked[1].target, dir / "to" / "Album" / "a.mp3");
        // The merged folder is listed once, by its target and without the files in it, even though
        // one of them was left out; that one is listed by its source path in `skipped`.
        EXPECT_EQ(out.pasted, std::vector<fs::path>{dir / "to" / "Album"});
        EXPECT_EQ(out.skipped, std::vector<fs::path>{source / "a.mp3"});
        EXPECT_EQ(tree(dir / "to"),
                  (std::vector<std::string>{"Album/", "Album/CD 2/", "Album/CD 2/c.mp3=new c",
                                            "Album/CD 2/d.mp3=new d", "Album/a.mp3=old a",
                                            "Album/b.mp3=new b", "Album/keep.txt=keep"}));
        // After a copy the source keeps all six entries: Album, CD 2 and the four files. After a
        // move just the file answered No is left, with the folder that holds it.
        if (action == ClipAction::Move)
            EXPECT_EQ(tree(dir / "from"), (std::vector<std::string>{"Album/", "Album/a.mp3=new a"}))
                << "the emptied subfolder goes, the folder with the file answered No stays";
        else
            EXPECT_EQ(tree(dir / "from").size(), 6u);
    }
}

TEST_F(PasteTest, AFileAndAFolderOfOneNameNeverReplaceEachOther) {
    for (const ClipAction action : {ClipAction::Copy, ClipAction::Move}) {
        TempDir dir;
        // The two names clash in opposite ways: x is a file here and a folder in the target, y a
        // folder here and a file there.
        put(dir / "from" / "x", "file x");
        put(dir / "from" / "y" / "in.mp3", "in y");
        put(dir / "to" / "x" / "in.mp3", "in x");
        put(dir / "to" / "y", "file y");
        const std::vector<std::string> before = tree(dir.path());
        Script answers;
        // Even a standing Yes must not matter: the kinds are compared before anything is asked, so
        // this answer stays in the queue.
        answers.answers = {ReplaceAnswer::YesToAll};

        const PasteOutcome out =
            pasteAs(action, {dir / "from" / "x", dir / "from" / "y"}, dir / "to", answers);
        EXPECT_EQ(problems(out), (std::vector<PasteProblem>{PasteProblem::KindDiffers,
                                                            PasteProblem::KindDiffers}));
        // The code names what is in the way: EISDIR for the file x that meets a folder, ENOTDIR
        // for the folder y that meets a file.
        EXPECT_EQ(codes(out), (std::vector<int>{EISDIR, ENOTDIR}));
        EXPECT_TRUE(answers.asked.empty());
        EXPECT_EQ(tree(dir.path()), before);
    }
}

TEST_F(PasteTest, TwoNamesOfOneFileNeverTakeTheFileAway) {
    for (const ClipAction action : {ClipAction::Copy, ClipAction::Move}) {
        SCOPED_TRACE(action == ClipAction::Copy ? "copy" : "move");
        TempDir dir;
        put(dir / "to" / "song.mp3", "song");
        put(dir / "to" / "a.mp3", "a");
        fs::create_directory(dir / "from");
        // The source song.mp3 is a link to the very file it would replace, and the source a.mp3 is
        // a second name of the same inode. Treating either target as some other file to be
        // replaced could destroy the only contents.
        fs::create_symlink(dir / "to" / "song.mp3", dir / "from" / "song.mp3");
        fs::create_hard_link(dir / "to" / "a.mp3", dir / "from" / "a.mp3");
        Script answers;
        answers.answers = {ReplaceAnswer::YesToAll};

        const PasteOutcome out = pasteAs(
            action, {dir / "from" / "song.mp3", dir / "from" / "a.mp3"}, dir / "to", answers);
        EXPECT_TRUE(answers.asked.empty());
        // Just the link is refused: put in the place of its own target, song.mp3 would be a link
        // to itself and the music gone. The hard link is no failure, since both names already lead
        // to the same data.
        EXPECT_EQ(codes(out), std::vector<int>{ELOOP}) << "a link in place of its own file";
        EXPECT_EQ(contents(dir / "to" / "song.mp3"), "song");
        EXPECT_FALSE(fs::is_symlink(dir / "to" / "song.mp3"));
        EXPECT_EQ(contents(dir / "to" / "a.mp3"), "a");
        // The second name of the hard-linked file goes with a move, as if moved over the first.
        EXPECT_EQ(fs::exists(dir / "from" / "a.mp3"), action == ClipAction::Copy);
    }
}

TEST_F(PasteTest, AFolderIsNotPastedIntoItselfNorIntoAFolderInsideIt) {
    put(from / "Album" / "CD 1" / "a.mp3", "a");
    put(from / "song.mp3", "song");
    const std::vector<std::string> before = tree(from);
    for (const ClipAction action : {ClipAction::Copy, ClipAction::Move}) {
        // Both the folder itself and one deeper inside it, so that comparing the target with the
        // item alone would not be enough.
        for (const fs::path& target : {from / "Album", from / "Album" / "CD 1"}) {
            SCOPED_TRACE(target.native());
            const std::vector<fs::path> items = {from / "Album", from / "song.mp3"};
            action == ClipAction::Move ? clip.Cut(items) : clip.Copy(items);
            const PasteOutcome out = run(target);
            EXPECT_EQ(problems(out), std::vector<PasteProblem>{PasteProblem::IntoItself});
            EXPECT_EQ(out.failures[0].source, from / "Album");
            // An assertion, because putting the file back below uses calls that throw when it is
            // not there.
            ASSERT_TRUE(fs::exists(target / "song.mp3")) << "the other item is pasted";
            // Back as it was for the next round.
            if (action == ClipAction::Move)
                fs::rename(target / "song.mp3", from / "song.mp3");
            else
                fs::remove(target / "song.mp3");
            // Each of the four rounds has to start from the same tree. This checks the cleaning up
            // as well as that the refused folder is untouched.
            EXPECT_EQ(tree(from), before);
        }
    }
}

TEST_F(PasteTest, CopyIntoTheItemsOwnFolderMakesACopyOfAFreeName) {
    put(from / "song.mp3", "song");
    put(from / ".hidden", "hidden");
    put(from / "Album" / "a.mp3", "a");
    clip.Copy({from / "song.mp3", from / ".hidden", from / "Album"});
    const PasteOutcome first = run(from);
    EXPECT_TRUE(first.failures.empty());
    // The words go before the extension, as in "song (copy).mp3". The leading dot of ".hidden"
    // starts no extension, so there they go to the end.
    EXPECT_EQ(first.pasted,
              (std::vector<fs::path>{from / "song (copy).mp3", from / ".hidden (copy)",
                                     from / "Album (copy)"}));
    EXPECT_EQ(contents(from / "Album (copy)" / "a.mp3"), "a");

    clip.Copy({from / "song.mp3"});
    // "song (copy).mp3" is taken by now, so the next free name has the number 2; there is no
    // number 1.
    EXPECT_EQ(run(from).pasted, std::vector<fs::path>{from / "song (copy 2).mp3"});
    clip.Copy({from / "song (copy).mp3"});
    EXPECT_EQ(run(from).pasted, std::vector<fs::path>{from / "song (copy 3).mp3"})
        << "a copy of a copy counts on from the first name";
    // The Russian word starts a series of its own: "song (копия).mp3" is free, although three
    // English copies exist, and so it needs no number.
    clip.Copy({from / "song.mp3"});
    EXPECT_EQ(run(from, "Russian").pasted, std::vector<fs::path>{from / "song (копия).mp3"});
    EXPECT_TRUE(script.asked.empty());
    // This copy was made from "song (copy).mp3", so the text has come through two copies.
    EXPECT_EQ(contents(from / "song (copy 3).mp3"), "song");
    EXPECT_FALSE(hasLeftovers(from));

    // A move there has nothing to do.
    const std::vector<std::string> before = tree(from);
    clip.Cut({from / "song.mp3", from / "Album"});
    const PasteOutcome moved = run(from);
    EXPECT_TRUE(moved.failures.empty());
    // The items are still reported as pasted, under the paths they already have, and not as
    // failures or skipped files.
    EXPECT_EQ(moved.pasted, (std::vector<fs::path>{from / "song.mp3", from / "Album"}));
    EXPECT_EQ(tree(from), before);
}

TEST_F(PasteTest, NamesThatAreNotUtf8AreCopiedAndMovedByTheirBytes) {
    put(from / kBadName, "bad");
    // A folder and a file within it both have such names, so the bytes must survive in the joined
    // paths of the walk as well as in the items themselves.
    put(from / "dir\xfe" / "in\xfd.mp3", "in");
    clip.Copy({from / kBadName, from / "dir\xfe"});
    EXPECT_TRUE(run(to).failures.empty());
    EXPECT_EQ(tree(to), tree(from));

    const fs::path other = tmp / "other";
    fs::create_directory(other);
    // The second half moves the copies on. `from` was only copied from, so it still serves as the
    // expected tree.
    clip.Cut({to / kBadName, to / "dir\xfe"});
    EXPECT_TRUE(run(other).failures.empty());
    EXPECT_EQ(tree(other), tree(from));
    EXPECT_TRUE(fs::is_empty(to));
}

TEST_F(PasteTest, CancelInALargeFileRemovesItsCopyAndKeepsWhatWasDone) {
    put(from / "1.mp3", "first");
    // Blocks of 1 MiB: three full ones and a last one of 5 bytes, 3145733 bytes in all, so there
    // are reports in the middle of the file at which to cancel.
    put(from / "2.bin", std::string(3 * (1 << 20) + 5, 'b'));  // four blocks
    put(from / "3.mp3", "third");
    clip.Copy({from / "1.mp3", from / "2.bin", from / "3.mp3"});
    script.cancelAfter = [&](const PasteProgress& p) {
        // 1.mp3 accounts for 5 bytes, so more than 5 means that some of 2.bin has been written.
        return p.current == from / "2.bin" && p.bytesDone > 5;  // a block of it is copied
    };
    const PasteOutcome out = run(to);
    EXPECT_TRUE(out.cancelled);
    EXPECT_TRUE(out.failures.empty());
    // The finished first file stays, the partial copy of the second is removed and the third is
    // not begun.
    EXPECT_EQ(tree(to), std::vector<std::string>{"1.mp3=first"});
    EXPECT_EQ(fs::file_size(from / "2.bin"), 3u * (1 << 20) + 5);
    EXPECT_EQ(out.pasted, std::vector<fs::path>{to / "1.mp3"});
}

// Each step of replacing a file failed in turn: the source and the old file stay whole, or the
// new file stands there whole; never a half file, never a temporary one left.
TEST_F(PasteTest, AFailureAtAnyStepOfAReplaceLosesNothing) {
    // Longer than one block, so that a failure can also come after part of the new contents has
    // been written.
    const std::string fresh((1 << 20) + 7, 'n');  // two blocks
    auto prepare = [&] {
        put(from / "song.mp3", fresh);
        put(to / "song.mp3", "old");
    };
    prepare();
    clip.Copy({from / "song.mp3"});
    // Set up before the first Paste, which runs without a fault: that run counts how often each
    // operation is used.
    test::FaultyFileSystem faulty;
    script.answers = {ReplaceAnswer::Yes};
    ASSERT_TRUE(run(to).failures.empty());
    // One entry for each single call of the clean run: an operation used three times gives three
    // steps, numbered from 1.
    std::vector<std::pair<test::Op, int>> steps;
    for (int op = 0; op < static_cast<int>(test::Op::Count); ++op)
        for (int n = 1; n <= faulty.count(static_cast<test::Op>(op)); ++n)
            steps.emplace_back(static_cast<test::Op>(op), n);
    // Guards the loop below: with few or no steps counted it would pass without having tried
    // anything.
    ASSERT_GE(steps.size(), 8u);

    for (const auto& [op, n] : steps) {
        SCOPED_TRACE(std::string(test::opName(op)) + " " + std::to_string(n));
        // A round may have put the new file in place, so both files are written again before each
        // one.
        prepare();
        faulty.failAt(op, n, EIO);
        // Assigning replaces the whole queue, which matters when a round failed before the
        // question and left its answer unused.
        script.answers = {ReplaceAnswer::Yes};
        const PasteOutcome out = run(to);
        // The fault must really have been met; otherwise the round would only repeat the clean
        // run.
        EXPECT_TRUE(faulty.fired());
        EXPECT_EQ(contents(from / "song.mp3"), fresh);
        const std::string now = contents(to / "song.mp3");
        EXPECT_TRUE(now == "old" || now == fresh) << now.size() << " bytes";
        // If the old file is still there, the user has to be told, with the injected error as the
        // one failure. If the new file stands there, the fault came in a step after the replacing,
        // and either outcome is accepted.
        if (now == "old") {
            EXPECT_EQ(codes(out), std::vector<int>{EIO});
        }
        EXPECT_FALSE(hasLeftovers(to));
    }
}

TEST_F(PasteTest, WhatTheUserMayNotWriteStaysAsItWas) {
    test::openToOthers(tmp.path());
    for (const fs::path& folder : {from, to}) test::openToOthers(folder);
    put(from / "song.mp3", "new");
    put(to / "song.mp3", "old");
    fs::permissions(to / "song.mp3", fs::perms(0666));  // only the folder refuses
    const fs::path writable = tmp / "writable";
    fs::create_directory(writable);
    // Open to everybody, so the move below can be refused only on account of the folder it takes
    // the file from.
    fs::permissions(writable, fs::perms::all);
    const std::vector<std::string> before = tree(tmp.path());
    test::ReadOnlyFolder lockedFrom(from);
    test::ReadOnlyFolder lockedTo(to);

    std::string why;
    // The clipboard, the answers and both Pastes live in the child, which may run as another user;
    // only the text with the codes comes back.
    const auto result = test::runUnprivileged(
        [&] {
            Clipboard board;
            Script answers;
            std::string out;
            // A copy that would replace a file in a folder the user may not write.
            board.Copy({from / "song.mp3"});
            // One answer is enough: `writable` holds no song.mp3, so the move has nothing to ask.
            answers.answers = {ReplaceAnswer::Yes};
            for (int code : codes(paste(board, to, answers.callbacks(), "English")))
                out += std::to_string(code) + " ";
            // A move out of a folder the user may not write.
            board.Cut({from / "song.mp3"});
            for (int code : codes(paste(board, writable, answers.callbacks(), "English")))
                out += std::to_string(code) + " ";
            return out;
        },
        why);
    if (!result) GTEST_SKIP() << why;
    // One code from each Paste, in order; a second failure in either of them would add another
    // number and not match.
    EXPECT_EQ(*result, std::to_string(EACCES) + " " + std::to_string(EACCES) + " ");
    // This also covers the move's target: a copy left in `writable` after the source could not be
    // removed would show up as a new entry.
    EXPECT_EQ(tree(tmp.path()), before);
}

TEST_F(PasteTest, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
    test::openToOthers(tmp.path());
    const fs::path small = tmp / "small";
    fs::create_directory(small);
    test::openToOthers(small);
    const std::string result = inOwnTmpfs(small, "size=256k", 0, [&] {
        // The sizes are chosen for the 256k: 160k of source and 80k of filler leave 16k, less the
        // two small files. The new copy needs another 160k, so it starts and then runs out of
        // space.
        const std::string fresh(160 * 1024, 'n');
        put(small / "from" / "song.mp3", fresh);
        put(small / "to" / "song.mp3", "old");
        put(small / "to" / "other.mp3", "other");
        put(small / "filler", std::string(80 * 1024, 'f'));
        Clipboard board;
        board.Copy({small / "from" / "song.mp3"});
        Script answers;
        answers.answers = {ReplaceAnswer::Yes};
        const PasteOutcome out = paste(board, small / "to", answers.callbacks(), "English");
        // The findings are joined with semicolons: error codes, the old file, the state of the
        // source, then the target folder's entries. An error, a changed file or a leftover each
        // shows at its own place in the expected text.
        std::string report;
        for (int code : codes(out)) report += std::to_string(code) + ";";
        report += contents(small / "to" / "song.mp3") + ";";
        report += contents(small / "from" / "song.mp3") == fresh ? "source whole;" : "source hurt;";
        for (const std::string& entry : tree(small / "to")) report += entry + ";";
        return report;
    });
    if (result.starts_with("skip")) GTEST_SKIP() << result;
    EXPECT_EQ(result, std::to_string(ENOSPC) + ";old;source whole;other.mp3=other;song.mp3=old;");
}

// A folder of its own on another file system than the test's temporary folder, where there is
// one (/dev/shm is a tmpfs on Linux).
class OtherFileSystem {
public:
    explicit OtherFileSystem(const fs::path& near) {
        // An array and not a pointer to a literal, since mkdtemp writes the name it chose over the
        // X's.
        char pattern[] = "/dev/shm/tsm-test-XXXXXX";
        struct stat here {
        }, there{};
        // On any failure here the path stays empty, which tells the test to skip itself.
        if (::stat(near.c_str(), &here) != 0 || !::mkdtemp(pattern)) return;
        m_path = pattern;
        // Equal device numbers mean that both folders are on one file system, where a move would
        // be a rename and the test would show nothing. The folder just made is then removed again.
        if (::stat(pattern, &there) != 0 || there.st_dev == here.st_dev) {
            fs::remove_all(m_path);
            m_path.clear();
        }
    }
    ~OtherFileSystem() {
        // With the error code a failed removal does not throw out of the destructor.
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // Two objects with one path would both remove the folder, the first while the other is still
    // in use.
    OtherFileSystem(const OtherFileSystem&) = delete;
    OtherFileSystem& operator=(const OtherFileSystem&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST_F(PasteTest, AMoveToAnotherFileSystemCopiesThenRemovesTheSource) {
    OtherFileSystem other(tmp.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    const fs::path away = other.path();
    put(away / "song.mp3", "song");
    // An unusual mode on purpose: a file made anew under the common mask 022 would have 0644, so
    // 0604 can come only from the source.
    fs::permissions(away / "song.mp3", fs::perms(0604));
    put(away / "Album" / "CD 1" / "a.mp3", "a");
    put(away / "Album" / kBadName, "bad");
    fs::create_symlink("CD 1/a.mp3", away / "Album" / "link");
    put(to / "song.mp3", "old");
    const std::vector<std::string> source = tree(away);
    clip.Cut({away / "song.mp3", away / "Album"});
    script.answers = {ReplaceAnswer::Yes};

    const PasteOutcome out = run(to);
    EXPECT_TRUE(out.failures.empty());
    // The old song.mp3 was replaced after the Yes, so `to` holds exactly what the source held, the
    // link's text and the odd name included.
    EXPECT_EQ(tree(to), source);
    EXPECT_EQ(modeOf(to / "song.mp3"), 0604u);
    // The sources go only as part of the move; the folder that held them is not an item and stays,
    // empty.
    EXPECT_TRUE(fs::is_empty(away));
    EXPECT_EQ(script.told.back().bytesDone, script.told.back().bytesTotal);
}

TEST_F(PasteTest, AMoveToAnotherFileSystemThatFailsOrIsCancelledKeepsEverySourceNotMoved) {
    OtherFileSystem other(tmp.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    const fs::path away = other.path() / "Album";
    // Two blocks of 1 MiB, so that the file can be interrupted when half of it is copied.
    const std::string large(2 * (1 << 20), 'l');
    auto prepare = [&] {
        // The target is emptied because a round leaves moved files there, and the three sources
        // are written again because some of them have gone.
        fs::remove_all(to);
        fs::create_directory(to);
        put(away / "1.mp3", "one");
        put(away / "2.bin", large);
        put(away / "3.mp3", "three");
    };
    auto check = [&] {
        // Each file in one place, whole: moved, or still in the source.
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"1.mp3", "one"}, {"2.bin", large}, {"3.mp3", "three"}}) {
            SCOPED_TRACE(name);
            const bool moved = fs::exists(to / "Album" / name);
            // Exactly one of the two places may hold the file: in both it would be doubled, in
            // neither it would be lost.
            EXPECT_NE(moved, fs::exists(away / name));
            EXPECT_EQ(contents(moved ? to / "Album" / name : away / name), text);
        }
        EXPECT_FALSE(hasLeftovers(to));
    };
    // One Cut serves both rounds, and it is made before the files exist: the clipboard keeps
    // paths, which are looked up when pasting.
    clip.Cut({away});

    {
        SCOPED_TRACE("the copy of the second file fails");
        prepare();
        test::FaultyFileSystem faulty;
        faulty.failAt(test::Op::Write, 2, ENOSPC);  // its second block
        const PasteOutcome out = run(to);
        EXPECT_EQ(codes(out), std::vector<int>{ENOSPC});
        EXPECT_EQ(out.failures[0].source, away / "2.bin");
        // The failure of one file does not stop the rest: 1.mp3 and 3.mp3 have moved, and the
        // source folder stays because it still holds 2.bin.
        EXPECT_EQ(tree(away), std::vector<std::string>{"2.bin=" + large});
        check();
    }
    {
        SCOPED_TRACE("cancelled in the second file");
        prepare();
        // "one" has 3 bytes, so more than 3 means that the large file has been begun. This round
        // has to be the last, because the script's cancel flag stays set from here on.
        script.cancelAfter = [&](const PasteProgress& p) {
            return p.current == away / "2.bin" && p.bytesDone > 3;
        };
        const PasteOutcome out = run(to);
        EXPECT_TRUE(out.cancelled);
        EXPECT_TRUE(out.failures.empty());
        // Unlike the failed file above, a cancel ends the Paste: 3.mp3 is not begun and stays in
        // the source.
        EXPECT_EQ(tree(to), (std::vector<std::string>{"Album/", "Album/1.mp3=one"}));
        check();
    }
}

// ---- Delete

// HOME and XDG_DATA_HOME of this process point into a temporary folder for its lifetime.
class TemporaryHome {
public:
    explicit TemporaryHome(const fs::path& root) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may not outlive the change of
            // the variable below. A variable that was not set is kept as nullopt, distinct from an
            // empty one.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The data folder exists, as in any home that has been logged into.
        fs::create_directories(root / "home");
        fs::create_directories(root / "data");
        tsm::test::setEnv("HOME", (root / "home").c_str());
        tsm::test::setEnv("XDG_DATA_HOME", (root / "data").c_str());
    }
    ~TemporaryHome() {
        for (const auto& [name, value] : m_saved)
            tsm::test::setEnv(name.c_str(), value ? value->c_str() : nullptr);
    }
    // A copy would put the old values back a second time, possibly while the other object still
    // relies on the temporary ones.
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Moves one path to the trash through Qt. Qt reports its error as text, so each failure gets EIO
// as its code and the text as its description.
Result<void> qtTrash(const fs::path& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path.native())));
    if (!file.moveToTrash()) return Error{EIO, file.errorString().toStdString()};
    return {};
}

TEST(Delete, TheItemsGoToTheTrashAfterTheQuestionAndNothingElseDeletes) {
    TempDir tmp;
    // Declared after `tmp`, so the old variables are back before the folder they pointed to is
    // removed.
    TemporaryHome home(tmp.path());
    const fs::path folder = tmp / "music";
    put(folder / "song.mp3", "song");
    put(folder / "Album" / "a.mp3", "a");
    // One file, one folder with a final separator and one path that does not exist: the missing
    // one must give a failure without keeping the others from the trash.
    const std::vector<fs::path> items = {folder / "song.mp3", folder / "Album/",
                                         folder / "gone.mp3"};
    std::vector<std::pair<std::size_t, std::string>> asked;
    // Makes a question callback with a fixed reply. `yes` is captured by value because it is a
    // parameter of the outer lambda and gone when the callback runs; `asked` outlives both.
    auto answer = [&](bool yes) {
        return [&asked, yes](std::size_t count, const std::string& first) {
            asked.emplace_back(count, first);
            return yes;
        };
    };

    EXPECT_FALSE(deleteItems({}, answer(true), qtTrash).confirmed);
    EXPECT_TRUE(asked.empty()) << "nothing selected, nothing asked";

    const DeleteOutcome refused = deleteItems(items, answer(false), qtTrash);
    EXPECT_FALSE(refused.confirmed);
    EXPECT_TRUE(refused.trashed.empty());
    EXPECT_TRUE(fs::exists(folder / "song.mp3"));

    const DeleteOutcome out = deleteItems(items, answer(true), qtTrash);
    // Two questions, from the refused and the accepted call. Each gives the number of selected
    // items, the missing one included, and the bare name of the first.
    EXPECT_EQ(asked,
              (std::vector<std::pair<std::size_t, std::string>>{{3, "song.mp3"}, {3, "song.mp3"}}));
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(out.trashed, (std::vector<fs::path>{folder / "song.mp3", folder / "Album"}));
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].item, folder / "gone.mp3");
    EXPECT_TRUE(fs::is_empty(folder));
    // The trash lies in the data folder that the variable names: the items go to `files`, and
    // `info` gets one .trashinfo record for each.
    const fs::path trash = tmp / "data" / "Trash";
    EXPECT_EQ(contents(trash / "files" / "song.mp3"), "song");
    EXPECT_EQ(contents(trash / "files" / "Album" / "a.mp3"), "a");
    EXPECT_TRUE(fs::exists(trash / "info" / "song.mp3.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Album.trashinfo"));

    // A trash that refuses: the items stay.
    put(folder / "kept.mp3", "kept");
    // The refusal is passed on with its own code, and the item is still there afterwards: there is
    // no fallback that deletes it directly.
    const DeleteOutcome failed =
        deleteItems({folder / "kept.mp3"}, answer(true), [](const fs::path& p) -> Result<void> {
            return Error{EXDEV, p.string() + ": no trash"};
        });
    ASSERT_EQ(failed.failures.size(), 1u);
    EXPECT_EQ(failed.failures[0].error.code, EXDEV);
    EXPECT_EQ(contents(folder / "kept.mp3"), "kept");
}

TEST(Delete, ANameThatIsNotUtf8GoesByItsBytesAndIsNeverLost) {
    TempDir tmp;
    TemporaryHome home(tmp.path());
    put(tmp / "music" / kBadName, "bad");
    std::vector<fs::path> given;
    // The callback notes the path before handing it on, so the bytes that reached it can be
    // compared apart from what Qt makes of such a name.
    const DeleteOutcome out = deleteItems(
        {tmp / "music" / kBadName}, [](std::size_t, const std::string&) { return true; },
        [&](const fs::path& p) {
            given.push_back(p);
            return qtTrash(p);
        });
    EXPECT_EQ(given, std::vector<fs::path>{tmp / "music" / kBadName});
    const bool trashed = fs::exists(tmp / "data" / "Trash" / "files" / kBadName);
    const bool inPlace = fs::exists(tmp / "music" / kBadName);
    // Either outcome is accepted, as the name has to pass through a QString on its way, but
    // exactly one of the two must hold.
    EXPECT_NE(trashed, inPlace) << "in the trash, or reported and where it was";
    // A failure must be reported exactly when the file is not in the trash, so an item left in
    // place does not go unmentioned.
    EXPECT_EQ(out.failures.empty(), trashed);
}

}  // namespace
}  // namespace tsm::browser
