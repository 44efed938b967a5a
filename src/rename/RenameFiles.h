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
// gets the file's size before the name ("4321 КБ - Artist - Title.mp3"), and when that is taken
// too the file keeps its name. A rename never replaces a file, even one that another program
// creates at that moment. A file that cannot be composed or renamed is skipped with its reason,
// and the run goes on.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ComposeName.h"
#include "metadata/SaveJournal.h"
#include "MaskModel.h"

namespace tsm::rename {

// An item of the folder's file list: its full path, its text (the name), its size text
// ("4321 КБ") and whether it is selected.
struct ListItem {
    std::filesystem::path path;
    std::string text;
    std::string sizeText;
    bool selected = false;
};

// What the progress window shows; every call is optional, and made on the thread that runs the
// batch.
class RenameObserver {
public:
    virtual ~RenameObserver() = default;
    virtual void folderBar(int /*minimum*/, int /*maximum*/, int /*value*/) {}
    virtual void fileBar(int /*minimum*/, int /*maximum*/, int /*value*/) {}
    virtual void scanText(std::string_view /*text*/) {}    // lblScan
    virtual void folderText(std::string_view /*text*/) {}  // lblFolder
    virtual void fileText(std::string_view /*text*/) {}    // lblfile
    // After each MP3 file, whatever became of it.
    virtual void fileDone(const std::filesystem::path& /*from*/,
                          const std::filesystem::path& /*to*/) {}
};

struct Skipped {
    // Unreadable: a folder that could not be listed (its files are not known); PathTooLong: the
    // same for a path longer than the system allows.
    enum class Why { NotComposed, NamesTaken, Refused, Unreadable, PathTooLong };
    std::filesystem::path file;
    Why why;
    std::string detail;  // the composer's or the system's own words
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

RenameSummary RenameFiles(const RenameJob& job, const MaskModel& mask, const MaskSource& source,
                          RenameObserver& observer);

// "Готово", with a line on the skipped files when there are any, or the cancellation.
std::string completionText(const RenameSummary& summary, std::string_view language);
std::string skippedReason(const Skipped& skipped, std::string_view language);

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
