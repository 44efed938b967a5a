#pragma once
// RenameFiles: renames MP3 files to the names ComposeName gives them, for the window and the
// command line alike.
//
// Which files, by the scope (the settings' [Rename] RenameAll and SubDir): every MP3 file of the
// folder's list, and with subfolders first every MP3 file of every subfolder at any depth (in
// the order of their paths sorted without regard to letter case, hidden folders, whose names
// begin with a dot, left out); or only the selected files of the list. An MP3 file
// is one whose name ends in exactly "mp3" or "MP3".
//
// Each file: a composed path equal to the old one leaves it; a free one takes it; a taken one
// gets the file's size before the name ("4321 КБ - Artist - Title.mp3", cut before ".mp3" like
// a composed name where it is too long), and when that is taken too the file keeps its name. A
// rename never replaces a file, even one that another program creates at that moment. A file
// that cannot be composed or renamed is skipped with its reason, and the run goes on.
//
// Several jobs run as one batch: the subfolders of each are scanned and listed, and the files
// that interrupted saves left half-written in every folder put back, first; then the jobs'
// files are renamed in order. With a journal (RenameJournal.h) every file of the batch is
// written down, flushed, before the first rename (the files composed meanwhile, where the file
// system takes calls from two threads); a journal that cannot be written stops the batch before
// it renames anything. A dry run renames nothing and writes nothing, and
// gives the names the real run would give (taken names, cut names, a path too long for the
// system alike).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ComposeName.h"
#include "MaskModel.h"
#include "base/Progress.h"
#include "metadata/SaveJournal.h"

namespace tsm::rename {

// An item of the folder's file list: its full path, its text (the name), its size text
// ("4321 КБ"), whether it is selected, and the file's device and inode where the listing told
// them (0 0: looked up when the journal needs them).
struct ListItem {
    std::filesystem::path path;
    std::string text;
    std::string sizeText;
    bool selected = false;
    std::uint64_t device = 0, inode = 0;
};

// What the progress window shows (base/Progress.h), and what became of each file; every call is
// optional, and made on the thread that runs the batch.
class RenameObserver : public ProgressObserver {
public:
    // After each MP3 file, whatever became of it.
    virtual void fileDone(const std::filesystem::path& /*from*/,
                          const std::filesystem::path& /*to*/) {}
    // Before the files of each job of a batch, by its place among the jobs.
    virtual void jobStarted(std::size_t /*job*/) {}
};

class RenameJournal;

struct Skipped {
    // Unreadable: a folder that could not be listed (its files are not known); PathTooLong: the
    // same for a path longer than the system allows.
    enum class Why { NotComposed, NamesTaken, Refused, Unreadable, PathTooLong };
    std::filesystem::path file;
    Why why;
    std::string detail;   // the composer's or the system's own words
    std::size_t job = 0;  // the job of the batch it belongs to
};

struct RenameSummary {
    int renamed = 0;
    int unchanged = 0;
    std::vector<Skipped> skipped;
    bool cancelled = false;
    // Files found half-written by a save that did not finish, put back before the run.
    journal::Recovery recovered;
    // Every rename done (or, in a dry run, that would be done), in order.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;
    // Those of them (by their place) that took the name with the file's size in front.
    std::vector<std::size_t> sized;
    // Why the journal could not be written, when it could not: the batch stopped there.
    std::string journalFailure;
};

// Which files a batch takes: every MP3 file of the list (and with `subfolders` first those of
// every subfolder), or only the selected ones; `onlyMp3` is how a subfolder is listed.
struct RenameScope {
    bool renameAll = true;
    bool subfolders = false;
    bool onlyMp3 = false;

    // [Rename] RenameAll and SubDir, [Start] OnlyMP3, read now.
    static RenameScope fromSettings(const std::filesystem::path& settingsFile);
};

struct RenameJob {
    std::filesystem::path folder;
    std::vector<ListItem> items;
    RenameScope scope;
    bool dryRun = false;                        // work out every name, rename nothing
    const std::atomic<bool>* cancel = nullptr;  // looked at between files
};

// What the jobs of a batch share.
struct RenameOptions {
    bool dryRun = false;
    const std::atomic<bool>* cancel = nullptr;
    NameStyle style;
    // Where the renames are written down before they are made; none: nowhere. Not looked at in
    // a dry run.
    RenameJournal* journal = nullptr;
};

// One job as a batch, with its own dry run and cancel flag, the default style and no journal.
RenameSummary RenameFiles(const RenameJob& job, const MaskModel& mask, const MaskSource& source,
                          RenameObserver& observer);
// The jobs as one batch; their own dryRun and cancel are not looked at.
RenameSummary RenameFiles(std::span<const RenameJob> jobs, const RenameOptions& options,
                          const MaskModel& mask, const MaskSource& source,
                          RenameObserver& observer);

// "Готово", with a line on the skipped files when there are any, or the cancellation, or the
// journal that could not be written; `recovered`, the interface's words for summary.recovered
// (the files put back before the run), on a line of its own after the first.
std::string completionText(const RenameSummary& summary, std::string_view language,
                           std::string_view recovered = {});
std::string skippedReason(const Skipped& skipped, std::string_view language);
// The files and their reasons as a message gives them: " (a.mp3: reason; b.mp3: reason;
// c.mp3: reason; …)", the first three of them.
std::string firstFewText(const std::vector<std::pair<std::string, std::string>>& filesAndReasons);

// The size text of the file list: whole kilobytes (halves to even) and " КБ", or for a file that
// rounds to 0 KB its bytes and " байт".
std::string listSizeText(std::uint64_t bytes);

// The folder's files as the file list shows them: every file (not folders), or only those ending
// in ".mp3" in any letter case, sorted by name without regard to letter case.
std::vector<ListItem> folderItems(const std::filesystem::path& folder, bool onlyMp3);

// The direct subfolders that count (not hidden, not links), and all of them at every depth, in
// the sorted order in which the batch visits them.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder);
// Folders that cannot be listed add nothing; with `unreadable`, each is added there.
std::vector<std::filesystem::path> allSubfolders(const std::filesystem::path& folder,
                                                 RenameObserver& observer,
                                                 std::vector<Skipped>* unreadable = nullptr);

}  // namespace tsm::rename
