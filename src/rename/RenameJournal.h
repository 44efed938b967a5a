#pragma once
// The rename journal: every batch of renames, from the window or from tunesmith-cli rename, is
// written down before its first rename, so that it can be taken back later, also after a
// restart or a run cut off by a kill or a power cut.
//
// Where: the folder journalFolder() gives, $XDG_DATA_HOME/tunesmith/renames (by default
// ~/.local/share/tunesmith/renames), it and its parent of mode 0700, with one file of mode 0600
// per batch, "rename-<nanoseconds since 1970, 19 digits>-<process id>.log". When a batch begins,
// the oldest batches go until 19 are left, and further old ones while they take more than
// kKeptBytes together; a batch that is still running is never removed. A batch that renamed
// nothing leaves no file.
//
// A batch file is text, one record a line, its fields separated by tabs, every line ending in a
// tab and the CRC-32 of what stands before it (8 hexadecimal digits): a line cut short or garbled
// by a crash is known and left out. In a field the bytes below 0x20, 0x7F and "%" are written as
// "%XX". The records:
//   tunesmith-renames 1                     the first line
//   B <nanoseconds since 1970> <program>     the batch begins
//   P <n> <device> <inode> <path>            file n of the batch's plan, numbered from 0 in the
//                                            order the batch takes them: every file it may
//                                            rename, by its old absolute path and its identity
//                                            (0 0 where that could not be read)
//   D <n> <name>                             file n was renamed, to that name in its folder
//   E <renames made>                         the batch ended
//   U <nanoseconds since 1970> <restored> <not restored>    the batch was taken back
//
// What is flushed, and why that is safe: the whole plan is written and flushed to the disk, with
// the journal's folder, before the batch's first rename. The D records are written as the
// renames go, in groups, and not flushed: a rename renames a file within its folder and keeps its
// identity, so undo finds a planned file whose D record was lost (the batch killed, the power
// cut) by its device and inode among the names of its folder. No rename is made before the plan
// naming its file is on the disk; the batch pays one flush whatever its size.
//
// While a batch runs its writer holds the lock of its file (FileSystem::tryLock); a batch
// without its E record that nobody locks was cut off.
//
// Undo takes a batch back, its renames in the reverse order (so that a name one file left and
// another then took goes back to the first): each file that still has the name the batch gave
// it (the same file by device and inode, where the plan knows them) gets its old name back;
// nothing is ever replaced. For a batch cut off, a planned file without its D record that no
// longer has its old name is looked for by its identity in its folder, and given its old name
// back from the name it has. Not restored, each with its reason: a file that no longer has the
// name the batch gave it (renamed, moved or deleted since), an old name another file has taken
// since, a rename the system refuses. A file that has its old name again counts as neither.
// Undo may be repeated: it then takes back what is still to take back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileSystem.h"
#include "base/Result.h"
#include "settings/Environment.h"

namespace tsm::rename {

class RenameObserver;

inline constexpr std::size_t kKeptBatches = 20;
inline constexpr std::uint64_t kKeptBytes = 64u << 20;

// $XDG_DATA_HOME/tunesmith/renames when that variable is an absolute path, else
// $HOME/.local/share/tunesmith/renames.
std::filesystem::path journalFolder(const settings::Environment& env);

// Writes one batch. Nothing is written until the first plan().
class RenameJournal {
public:
    // A file of the plan: its path and identity (0 0: looked up).
    struct Intent {
        std::string_view path;
        std::uint64_t device = 0, inode = 0;
    };

    // `program` names who renames ("tunesmith", "tunesmith-cli"), for the list of batches.
    RenameJournal(std::filesystem::path folder, std::string program);
    ~RenameJournal();  // finish()
    RenameJournal(const RenameJournal&) = delete;
    RenameJournal& operator=(const RenameJournal&) = delete;

    // Writes these files into the plan and flushes it to the disk; the first call makes the
    // folder and the batch's file and removes old batches. Gives the number of the first. A
    // failure tells why: none of them may then be renamed.
    Result<std::size_t> plan(std::span<const Intent> files);
    // Planned file `file` was renamed to `to`, in its folder.
    void renamed(std::size_t file, const std::filesystem::path& to);
    // Writes what is left and the end, and closes the file (removed when nothing was renamed).
    void finish();

    // The batch's file; empty until the first plan().
    const std::filesystem::path& file() const { return m_file; }
    std::size_t renamedCount() const { return m_renamed; }

private:
    Result<void> create();
    Result<void> writePending(bool flush);

    std::filesystem::path m_folder;
    std::string m_program;
    std::filesystem::path m_file;
    ScopedFile m_handle;
    std::uint64_t m_size = 0;
    std::string m_pending;    // records not yet written
    std::string m_folderNow;  // the folder relative paths are in, once asked
    std::size_t m_planned = 0, m_renamed = 0;
    bool m_failed = false, m_finished = false;
};

// One batch as the list of batches shows it.
struct BatchInfo {
    enum class State { Done, CutOff, Running, Undone };
    std::filesystem::path file;
    std::uint64_t began = 0;  // nanoseconds since 1970
    std::string program;
    std::size_t planned = 0;
    std::size_t renamed = 0;                     // the renames its records show made
    std::vector<std::filesystem::path> folders;  // of its renames, in their first order
    State state = State::Done;
    std::size_t restored = 0, notRestored = 0;  // of its last undo
};

// The batches of the journal, newest first; files that are no batch are left out.
std::vector<BatchInfo> listBatches(const std::filesystem::path& folder);
// The batch an undo takes unless told otherwise: the newest that is neither running nor undone.
std::optional<std::size_t> lastUndoable(const std::vector<BatchInfo>& batches);

// "2027-01-05 00:31" in local time.
std::string batchTime(const BatchInfo& batch);
// "готово", "прервано", "идёт", "отменено" / "done", "cut off", "running", "undone".
std::string batchStateText(const BatchInfo& batch, std::string_view language);
// The first folder, and how many others there are: "/music/jazz (+2)".
std::string batchFolders(const BatchInfo& batch);

struct NotRestored {
    enum class Why { Moved, OldNameTaken, Refused };
    std::filesystem::path file;  // the name the batch gave it
    std::filesystem::path old;
    Why why = Why::Moved;
    std::string detail;  // the system's words for Refused
};

struct UndoSummary {
    // Every file given its old name back (or, in a dry run, that would be), in order: from the
    // batch's name to the old one.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> restored;
    std::vector<NotRestored> notRestored;
    std::size_t alreadyBack = 0;  // files that had their old names again
    bool cancelled = false;
    // Why nothing was done: the batch cannot be read, or is still running; empty otherwise.
    std::string failure;
};

// Takes the batch back (see above); in a dry run renames nothing. The observer sees each file
// (fileText, fileBar, fileDone from the batch's name to the old one, or twice the file's name
// where it stays); `cancel` is looked at between files.
UndoSummary undoBatch(const std::filesystem::path& batchFile, bool dryRun, RenameObserver& observer,
                      const std::atomic<bool>* cancel = nullptr);

std::string notRestoredReason(const NotRestored& item, std::string_view language);
// "Прежние имена возвращены: 12", with a line on the files not restored when there are any.
std::string undoCompletionText(const UndoSummary& summary, std::string_view language);

}  // namespace tsm::rename
