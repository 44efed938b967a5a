#pragma once
// The file list's logic: a folder read into SubFolders and Files (ScanFolder), the rows the list
// `lv` draws from them (FillLV), the sort by a column and its header marks, the rename of a label
// edit. The widget shows rows and turns image keys into pictures; nothing here needs it.
//
// ScanFolder lists the folder once with its real names (a name that is not valid UTF-8 is listed
// too, shown with U+FFFD, and acted on by its bytes):
//   SubFolders: the folders HasSubDir gives (not hidden, not links), in its order; type
//     "Папка с файлами"; image "folder", or the folder's key when it holds a "desktop.ini".
//   Files: every other entry (files, links, devices...), or with [Start] OnlyMP3 = 1 only names
//     ending in ".mp3" in any letter case, sorted by name without regard to letter case, followed
//     by one spare empty entry that takes part in sorting and is never drawn. A link to a folder
//     counts as a file, typed and drawn as a folder; a link to a file shows the file's size.
//   A file's image key is its extension in lower case ("mp3"), "" without one; a file with an
//     icon of its own (Ico::hasOwnIcon) has its key (FolderKeys::fileKey) as image key.
// Counts have no limit.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FolderEntry.h"
#include "FolderKeys.h"
#include "Ico.h"
#include "SortFiles.h"
#include "base/Result.h"
#include "metadata/SaveJournal.h"

namespace tsm::browser {

// Shown with Retry and Cancel, titled "Tunesmith", when ScanFolder fails on a device without a
// medium (isDeviceNotReady); Retry scans again. The same text in both languages.
inline constexpr std::string_view kDeviceNotReady = "Устройство не готово";

// ENOMEDIUM, ENODEV, ENXIO: a drive without a medium or a device that went away.
bool isDeviceNotReady(const Error& error);

// One item of the list, with its column texts.
struct ListRow {
    std::string text;            // the name column
    std::string iconKey;         // the large image; "default" for a file without one
    std::string smallIconKey;    // the small image
    std::string sizeText;        // "512 байт", "1 КБ" in both languages; empty for a folder
    std::string typeName;        // the type column
    std::string key;             // the item's key
    std::filesystem::path path;  // the real path
    bool isFolder = false;

    bool operator==(const ListRow&) const = default;
};

// The marks of the three column headers: "up", "down", "none".
enum class HeaderMark { None, Up, Down };
std::string_view headerMarkKey(HeaderMark mark);

class FileList {
public:
    // `keys` must outlive the list. OnlyMP3 is read from `settingsFile` at each scan.
    FileList(const FolderKeys& keys, std::filesystem::path settingsFile);

    // Reads a folder: "Desktop", a folder key, or a path. On a failure the entries read before it
    // stay and the error is given (the window shows it, or kDeviceNotReady with Retry).
    // Files that a save interrupted earlier left half-written are put back first (lastRecovery).
    Result<void> ScanFolder(std::string_view folder);
    // The folder read last, read again for a change another program made to it: as ScanFolder,
    // but where the files were sorted since that folder was first read, the files still there
    // keep their order and each new one goes where the last sort puts it (after the files of
    // the same key). Column marks and the sort direction stay.
    Result<void> ScanFolderAgain();
    // What the last ScanFolder found of interrupted saves.
    const journal::Recovery& lastRecovery() const { return m_recovery; }
    // The folder read last, as a path.
    const std::filesystem::path& folder() const { return m_folder; }

    const std::vector<FolderEntry>& SubFolders() const { return m_subFolders; }
    // Every file and the spare empty entry, in the present order.
    const std::vector<FolderEntry>& Files() const { return m_files; }

    // The rows of the list: the folders in their order, then the files in the order of Files,
    // the spare entry left out.
    std::vector<ListRow> FillLV() const;

    // Sorts Files by the column a header text names ("Имя"/"Name", "Размер"/"Size",
    // "Комментарий"/"Comment"; any other text sorts nothing) in SortDirection, then flips it.
    // The sort is remembered until another folder is read.
    void SortFiles(std::string_view headerText);
    SortDirection sortDirection() const { return m_sortDirection; }
    // Descending when the main window loads; not reset when the folder changes.
    void setSortDirection(SortDirection direction) { m_sortDirection = direction; }

    // A new folder shown: column 1 "up", columns 2 and 3 "none".
    void resetColumnMarks();
    // A click on column (0-based) whose header reads headerText: sorts, then marks that column
    // "down" when the sort was descending, "up" otherwise, the others "none".
    void columnClick(std::size_t column, std::string_view headerText);
    const std::array<HeaderMark, 3>& columnMarks() const { return m_marks; }

    // How to draw an image key met by a scan (extension keys, own icons, folders with
    // "desktop.ini"); nullptr for the standard keys and unknown ones. Keys stay known for the
    // life of the list, as the window's image lists keep their pictures.
    const Ico::IconSource* iconSource(std::string_view key) const;
    // The keys first met by the scans since the last call, in the order met.
    std::vector<std::string> takeNewIconKeys();

private:
    journal::Recovery m_recovery;
    void learnIcon(const std::string& key, Ico::IconSource source);

    const FolderKeys& m_keys;
    std::filesystem::path m_settingsFile;
    Ico::ShellIcons m_shell;
    std::filesystem::path m_folder;
    std::vector<FolderEntry> m_subFolders;
    std::vector<FolderEntry> m_files;
    // The last sort since the folder was read (ScanFolderAgain keeps it); None: the scan's order.
    SortColumn m_sortedBy = SortColumn::None;
    SortDirection m_sortedDirection = SortDirection::Ascending;
    SortDirection m_sortDirection = SortDirection::Descending;
    std::array<HeaderMark, 3> m_marks{HeaderMark::Up, HeaderMark::None, HeaderMark::None};
    std::unordered_map<std::string, Ico::IconSource> m_icons;
    std::vector<std::string> m_newIcons;
};

// The rename of a label edit: gives `oldPath` the name `newText` in the same folder, never
// replacing anything. Renames nothing and gives the reason, in the interface language ("English",
// else Russian), when the text is empty or the name unchanged, when the name is taken, when it is
// no valid name ("/" or a NUL in it, "." or ".."), or when the system refuses. A change of letter
// case alone on a file system that ignores case goes through a free temporary name. Gives the
// new path.
Result<std::filesystem::path> renameInPlace(const std::filesystem::path& oldPath,
                                            std::string_view newText, std::string_view language);

}  // namespace tsm::browser
