#pragma once
// The file commands of the main window, without its dialogs: New folder in the shown folder, the
// internal clipboard that Cut and Copy fill, Paste into the shown folder, and Delete, which moves
// items to the trash. The window asks the questions and shows the reports; what is asked and what
// happened to which item comes back here as values (an Error carries the errno and the reason,
// the reasons of our own in the interface language: "English", else Russian).
//
// Items are real paths with the names' own bytes (a name that is not valid UTF-8 is acted on by
// its bytes). A final "/" of a folder key is dropped.
//
// Nothing here loses a user's file: a file is copied to a free temporary name in the target
// folder and only then renamed to its own name, replacing an old file in the one atomic step of
// the rename, so a failed or cancelled copy leaves the old file whole and no half file under the
// real name; a move removes a source only once its copy is complete and flushed; Delete only
// trashes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace tsm::browser {

// ---- New folder

// Whether an answer of the prompt names an item of the list: equal to one of `itemTexts` without
// regard to letter case (Cyrillic included), as names were compared where they ignore case.
bool isNameTaken(std::string_view name, const std::vector<std::string>& itemTexts);

// Makes the folder `name` in `shownFolder`, mode 0777 less the umask, and gives its path. Makes
// nothing and gives the errno and the reason, in the interface language for a name that is no
// valid name ("/" or a NUL in it, "." or ".."; EINVAL), when anything of that name exists
// (EEXIST, also a file the list does not show), or when the system refuses (ENAMETOOLONG, EACCES,
// EROFS, ENOSPC...).
Result<std::filesystem::path> createFolder(const std::filesystem::path& shownFolder,
                                           std::string_view name, std::string_view language);

enum class NewFolderStatus { Created, Cancelled, Failed };

struct NewFolderOutcome {
    NewFolderStatus status = NewFolderStatus::Cancelled;
    std::string name;              // the last answer; empty when cancelled
    std::filesystem::path folder;  // Created: the new folder
    Error error;                   // Failed: as createFolder gives it
};

// New folder: asks for a name until the answer is no item's text (`ask` gives nullopt or "" for
// Cancel; `taken` is told each answer that names an item, before the next question), then makes
// the folder by createFolder. A failure is not asked again: the window reports it.
NewFolderOutcome newFolder(const std::filesystem::path& shownFolder,
                           const std::vector<std::string>& itemTexts,
                           const std::function<std::optional<std::string>()>& ask,
                           const std::function<void(const std::string& name)>& taken,
                           std::string_view language);

// ---- The internal clipboard

// What the next Paste does with the clipboard's items: Move after Cut, Copy after Copy.
enum class ClipAction { Copy, Move };

class Clipboard {
public:
    // Each replaces what the clipboard held by the selected items; no items empty it. Items keep
    // their letter case and lose a final "/".
    void Cut(const std::vector<std::filesystem::path>& items);
    void Copy(const std::vector<std::filesystem::path>& items);
    void clear();

    // Whether Paste has anything to do. A Paste keeps the clipboard as it is, so a second Paste
    // copies again, or, after a move, finds every source gone.
    bool hasFiles() const { return !m_files.empty(); }
    const std::vector<std::filesystem::path>& ClipFiles() const { return m_files; }
    ClipAction action() const { return m_action; }

private:
    void take(const std::vector<std::filesystem::path>& items, ClipAction action);

    std::vector<std::filesystem::path> m_files;
    ClipAction m_action = ClipAction::Copy;
};

// ---- Paste

// The answers to "replace it?". YesToAll and NoToAll answer every later question of the same
// Paste; Cancel stops the Paste there, what was done staying done.
enum class ReplaceAnswer { Yes, YesToAll, No, NoToAll, Cancel };

// An item of the target folder that a pasted file, link or other non-folder would replace.
struct Conflict {
    std::filesystem::path source;
    std::filesystem::path target;  // the item that is there now
};

// Where a Paste stands. Items are every file, folder and link of the pasted trees; bytes those
// of their regular files. While the trees are counted, the done counts are 0 and the totals
// grow.
struct PasteProgress {
    std::uint64_t itemsDone = 0;
    std::uint64_t itemsTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::filesystem::path current;  // the source being worked on
};

struct PasteCallbacks {
    // Asked before anything is replaced; when not set, nothing is (No). Never asked once
    // `cancelled` has said true: the Paste stops there as on Cancel.
    std::function<ReplaceAnswer(const Conflict&)> askReplace;
    // Told after each item and each block of a large file (1 MiB), now and then while counting,
    // and once at the end with no current item.
    std::function<void(const PasteProgress&)> progress;
    // Asked between items and between blocks; true stops the Paste: the file being copied is
    // removed, what was done stays done.
    std::function<bool()> cancelled;
};

enum class PasteProblem {
    SourceMissing,  // the clipboard's item is gone (moved by an earlier Paste, deleted)
    IntoItself,     // a folder pasted into itself or into a folder inside it
    KindDiffers,    // a folder onto a file or a file onto a folder: neither is touched
    Failed,         // the system refused: the errno and its reason
};

struct PasteFailure {
    std::filesystem::path source;  // the clipboard's item, or the item inside a pasted folder
    std::filesystem::path target;  // where it was to go
    PasteProblem problem = PasteProblem::Failed;
    Error error;
};

struct PasteOutcome {
    // The clipboard's items that now stand in the target folder, whole or in part (a merged
    // folder, a move into the folder an item is already in), by their new paths.
    std::vector<std::filesystem::path> pasted;
    // Items left where they were because the answer was No.
    std::vector<std::filesystem::path> skipped;
    // Each failure, and the Paste went on with the next item.
    std::vector<PasteFailure> failures;
    bool cancelled = false;  // by the cancel flag or the answer Cancel
};

// Pastes the clipboard's items into `targetFolder`, each keeping its name:
// - a regular file is copied with its permission bits and modification time, a symbolic link as
//   a link (never followed), a folder with all it holds; other kinds are only moved by a rename;
// - a folder onto a folder of the same name merges them, asking for each file inside that is in
//   the way; anything else in the way is replaced only after askReplace says so;
// - Copy into the folder an item is in makes a copy of a free name: "song (copy).mp3",
//   "song (copy 2).mp3", "Album (copy)" (Russian "(копия)"), a copy of "song (copy).mp3"
//   counting on from "song"; Move there does nothing, unasked;
// - Move renames on the same file system (a folder in one rename, where the target has none of
//   its name). Across file systems it copies each file, flushes it, then removes the source;
//   what could not be moved stays in the source folder;
// - copies are flushed to the disk before they replace a file, and before a move removes the
//   source.
PasteOutcome paste(const Clipboard& clipboard, const std::filesystem::path& targetFolder,
                   const PasteCallbacks& callbacks, std::string_view language);

// ---- Delete

// Moves an item to the desktop's trash (Shell::moveToTrash in the window).
using TrashFunction = std::function<Result<void>(const std::filesystem::path&)>;

struct DeleteFailure {
    std::filesystem::path item;
    Error error;
};

struct DeleteOutcome {
    bool confirmed = false;  // false: nothing selected, or the answer was No
    std::vector<std::filesystem::path> trashed;
    std::vector<DeleteFailure> failures;  // those stay where they are
};

// Delete: asks `confirm` with the number of items and the first one's name (shown text) to pick
// the question for one item or for many, then gives every item to `trash`, recording each one it
// refused. Nothing is deleted any other way.
DeleteOutcome deleteItems(
    const std::vector<std::filesystem::path>& items,
    const std::function<bool(std::size_t count, const std::string& firstName)>& confirm,
    const TrashFunction& trash);

}  // namespace tsm::browser
