/*
 * Builds the rows of one folder for the window's list and renames a single item from that list.
 * ScanFolder fills the subfolders and files and learns icon sources on the way; FillLV then turns
 * them into rows, and takeNewIconKeys hands over the icon keys not yet fetched. SortFiles reorders
 * only the files, and ScanFolderAgain rereads the folder while keeping that order. The icons
 * learned outlive a scan, while the entries and the record of the sort belong to the current
 * folder. renameInPlace stands apart: it works on paths and leaves the list as it was.
 */
#include "FileList.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <system_error>

#include "FolderTree.h"
#include "base/FileSystem.h"
#include "base/Unicode.h"
#include "rename/RenameFiles.h"
#include "settings/SettingsKeys.h"

namespace tsm::browser {

namespace fs = std::filesystem;

namespace {

// Setting bit 0x20 turns "M" and "P" into lower case, so "a.MP3" passes. The name ".mp3" alone
// passes too, having just the four bytes needed.
bool endsWithMp3(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'p' && tail[3] == '3';
}

// The text after the last dot, in lower case; "" without a dot.
std::string lowerExtension(std::string_view name) {
    // The dot itself is not part of the result: "Song.MP3" gives "mp3", "a.tar.gz" gives "gz", and
    // "name." gives "" just as a name without a dot does.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return unicode::encodeUtf8(unicode::foldCase(displayText(name.substr(dot + 1))));
}

bool isStandardKey(std::string_view key) {
    return key == Ico::kFolder || key == Ico::kOpenFolder || key == Ico::kDefault ||
           key == Ico::kDesktop;
}

}  // namespace

bool isDeviceNotReady(const Error& error) {
    return error.code == ENOMEDIUM || error.code == ENODEV || error.code == ENXIO;
}

std::string_view headerMarkKey(HeaderMark mark) {
    switch (mark) {
        case HeaderMark::Up:
            return "up";
        case HeaderMark::Down:
            return "down";
        case HeaderMark::None:
            break;
    }
    return "none";
}

FileList::FileList(const FolderKeys& keys, fs::path settingsFile)
    : m_keys(keys), m_settingsFile(std::move(settingsFile)) {}

// Keeps the first source learned for a key and queues the key only then, so a rescan does not
// announce it again. The empty key and the standard ones are never stored.
void FileList::learnIcon(const std::string& key, Ico::IconSource source) {
    if (key.empty() || isStandardKey(key)) return;
    if (m_icons.emplace(key, std::move(source)).second) m_newIcons.push_back(key);
}

// On a failed listing the subfolders already found stay, while m_files is empty, without even its
// spare entry.
Result<void> FileList::ScanFolder(std::string_view folder) {
    m_subFolders.clear();
    m_files.clear();
    m_folder = m_keys.toPath(folder);
    m_sortedBy = SortColumn::None;
    m_recovery = {};
    // Read from the settings file at each scan, so a changed setting takes effect with the next
    // one.
    const bool onlyMp3 = settings::readFlag(m_settingsFile, settings::keys::OnlyMP3);

    std::vector<fs::path> ListSubDir;
    HasSubDir(m_folder, ListSubDir);
    m_subFolders.reserve(ListSubDir.size());
    for (fs::path& sub : ListSubDir) {
        FolderEntry e;
        e.Name = displayText(sub.filename().native());
        e.TypeName = std::string(kFolderTypeName);
        e.Key = m_keys.key(sub);
        e.isFolder = true;
        // A folder with its own desktop.ini gets an icon under its own key; the others share one
        // standard key. The count check spares working out an icon that is already known.
        if (Ico::hasDesktopIni(sub)) {
            e.IconKey = e.Key;
            if (!m_icons.count(e.Key)) learnIcon(e.Key, Ico::folderIcon(sub));
        } else {
            e.IconKey = std::string(Ico::kFolder);
        }
        e.SmallIconKey = e.IconKey;
        // Moved last, because the name, the key and the icon above are all read from `sub`.
        e.Path = std::move(sub);
        m_subFolders.push_back(std::move(e));
    }

    auto listed = fileSystem().listFolder(m_folder);
    if (!listed.ok()) return listed.error();
    // A journal in the listing was left by a save that did not finish: its file is settled
    // first, and the folder read again. Folders without one cost no second listing.
    const auto isJournal = [](const DirectoryEntry& e) {
        return e.name.starts_with(journal::kPrefix);
    };
    if (std::any_of(listed->begin(), listed->end(), isJournal)) {
        m_recovery = journal::recoverFolder(m_folder);
        listed = fileSystem().listFolder(m_folder);
        if (!listed.ok()) return listed.error();
    }
    std::vector<DirectoryEntry>& entries = *listed;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const DirectoryEntry& e) {
                                     return e.isFolder || (onlyMp3 && !endsWithMp3(e.name));
                                 }),
                  entries.end());

    // The order of the file list box: without regard to letter case, then by the bytes.
    std::vector<std::pair<std::u32string, std::size_t>> order;
    // The folded names are worked out once per entry, not in each comparison. The bytes break
    // ties, so "A.mp3" and "a.mp3" side by side come out in the same order at each scan.
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.emplace_back(unicode::foldCase(entries[i].name), i);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return entries[a.second].name < entries[b.second].name;
    });

    m_files.reserve(entries.size() + 1);
    const std::string folderKey = m_keys.key(m_folder);
    const bool folds = m_keys.ignoresCase(m_folder);
    for (const auto& [unused, index] : order) {
        const DirectoryEntry& d = entries[index];
        FolderEntry e;
        // The path keeps the name's own bytes for work on the disk; Name is only the text to show.
        e.Path = m_folder / d.name;
        e.Name = displayText(d.name);
        e.Size = d.size;
        e.Key = FolderKeys::fileKeyIn(folderKey, d.name, folds);
        // For a link to a regular file the target's size replaces the listed one. A link whose
        // target cannot be read keeps the listed size and is treated as a file.
        if (d.isLink) {
            std::error_code ec;
            const fs::file_status target = fs::status(e.Path, ec);
            if (!ec && fs::is_directory(target)) e.isFolderLink = true;
            if (!ec && fs::is_regular_file(target)) {
                const std::uintmax_t size = fs::file_size(e.Path, ec);
                if (!ec) e.Size = size;
            }
        }
        const std::string ext = lowerExtension(d.name);
        const Ico::FileType& type =
            e.isFolderLink ? m_shell.folderType() : m_shell.fileType(e.Name);
        e.TypeName = type.typeName;
        if (e.isFolderLink) {
            e.IconKey = std::string(Ico::kFolder);
        } else if (Ico::hasOwnIcon(ext)) {
            e.IconKey = e.Key;
            if (!m_icons.count(e.Key)) learnIcon(e.Key, m_shell.ownIcon(e.Path, ext, type));
        } else {
            e.IconKey = ext;
            if (!m_icons.count(ext)) learnIcon(ext, type.icon);
        }
        e.SmallIconKey = e.IconKey;
        m_files.push_back(std::move(e));
    }
    m_files.emplace_back();  // the spare entry
    return {};
}

// The sort is saved first because ScanFolder resets it. If the scan fails, there are no files to
// arrange, but the sort is still put back before the error is returned.
Result<void> FileList::ScanFolderAgain() {
    const SortColumn column = m_sortedBy;
    const SortDirection direction = m_sortedDirection;
    std::unordered_map<std::string, std::size_t> placeBefore;
    if (column != SortColumn::None) {
        placeBefore.reserve(m_files.size());
        for (std::size_t i = 0; i < m_files.size(); ++i)
            placeBefore.emplace(m_files[i].Path.native(), i);
    }
    // A copy, since ScanFolder takes a view of the text and assigns m_folder while it runs.
    const fs::path folder = m_folder;
    Result<void> scanned = ScanFolder(folder.native());
    if (column == SortColumn::None) return scanned;
    m_sortedBy = column;
    m_sortedDirection = direction;
    // The files that were there in their old order (the spare entry among them), then each new
    // one, in the order of names, after the last file that does not go after it.
    std::vector<FolderEntry> kept, added;
    // Runs parallel to `kept`. With the old order B, C, A and a scan giving A, B, C it holds 2, 0,
    // 1; sorting the indexes by it gives 1, 2, 0, which is B, C, A again. A file whose size has
    // changed thus keeps its place.
    std::vector<std::size_t> keptPlace;
    for (FolderEntry& e : m_files) {
        if (const auto found = placeBefore.find(e.Path.native()); found != placeBefore.end()) {
            keptPlace.push_back(found->second);
            kept.push_back(std::move(e));
        } else {
            added.push_back(std::move(e));
        }
    }
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keptPlace[a] < keptPlace[b]; });
    m_files.clear();
    m_files.reserve(kept.size() + added.size());
    for (std::size_t i : order) m_files.push_back(std::move(kept[i]));
    for (FolderEntry& e : added) {
        // A binary search, which gives a place also where files changed their keys since.
        std::size_t low = 0, high = m_files.size();
        // With keys 10, 20, 40, 50 ascending and a new 30, the middle is first 40 (high becomes
        // 2), then 20 (low becomes 2), and the file goes in at 2, before 40.
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (goesFirst(e, m_files[middle], column, direction))
                high = middle;
            else
                low = middle + 1;
        }
        m_files.insert(m_files.begin() + static_cast<std::ptrdiff_t>(low), std::move(e));
    }
    return scanned;
}

std::vector<ListRow> FileList::FillLV() const {
    std::vector<ListRow> rows;
    rows.reserve(m_subFolders.size() + m_files.size());
    for (const FolderEntry& e : m_subFolders)
        rows.push_back({e.Name, e.IconKey, e.SmallIconKey, {}, e.TypeName, e.Key, e.Path, true});
    // The spare entry makes no row. A link to a folder is listed here among the files, with a
    // blank size.
    for (const FolderEntry& e : m_files) {
        if (e.empty()) continue;
        const std::string icon = e.IconKey.empty() ? std::string(Ico::kDefault) : e.IconKey;
        rows.push_back({e.Name, icon, icon, e.isFolderLink ? "" : rename::listSizeText(e.Size),
                        e.TypeName, e.Key, e.Path, false});
    }
    return rows;
}

// m_sortDirection is the direction for the next click and m_sortedDirection the one last used,
// which ScanFolderAgain needs. The flip happens even when the header names no column.
void FileList::SortFiles(std::string_view headerText) {
    const SortColumn column = sortColumnFromHeader(headerText);
    browser::SortFiles(m_files, column, m_sortDirection);
    if (column != SortColumn::None) {
        m_sortedBy = column;
        m_sortedDirection = m_sortDirection;
    }
    m_sortDirection = m_sortDirection == SortDirection::Ascending ? SortDirection::Descending
                                                                  : SortDirection::Ascending;
}

void FileList::resetColumnMarks() {
    m_marks = {HeaderMark::Up, HeaderMark::None, HeaderMark::None};
}

void FileList::columnClick(std::size_t column, std::string_view headerText) {
    m_marks.fill(HeaderMark::None);
    SortFiles(headerText);
    // SortFiles has already flipped the direction, so Ascending here means the list was just
    // sorted descending, hence Down. A column beyond the marks is sorted without getting one.
    if (column < m_marks.size())
        m_marks[column] =
            m_sortDirection == SortDirection::Ascending ? HeaderMark::Down : HeaderMark::Up;
}

// Gives nullptr for a key never learned, which includes the standard keys. The source stays owned
// by the list.
const Ico::IconSource* FileList::iconSource(std::string_view key) const {
    const auto found = m_icons.find(std::string(key));
    return found == m_icons.end() ? nullptr : &found->second;
}

// Empties the queue as it hands it over; until then the keys of several scans add up.
std::vector<std::string> FileList::takeNewIconKeys() {
    return std::exchange(m_newIcons, {});
}

// Returns the new path, or an error with the errno and a reason in the chosen language. The rename
// itself refuses an existing target, so no separate check beforehand could go stale.
Result<fs::path> renameInPlace(const fs::path& oldPath, std::string_view newText,
                               std::string_view language) {
    const bool en = language == "English";
    auto says = [&](int code, std::string ru, std::string english) {
        return Error{code, en ? std::move(english) : std::move(ru)};
    };
    const std::string oldName = oldPath.filename().native();
    const std::string shownOld = displayText(oldName);
    const std::string shownNew = displayText(newText);
    if (newText.empty())
        return says(EINVAL, "Имя не может быть пустым.", "The name cannot be empty.");
    // The shown text counts as unchanged too: otherwise confirming a name that is not valid UTF-8
    // would replace its real bytes by the text shown for them.
    if (newText == oldName || newText == shownOld)
        return says(EINVAL, "Имя не изменилось.", "The name has not changed.");
    if (newText.find('/') != std::string_view::npos ||
        newText.find('\0') != std::string_view::npos || newText == "." || newText == "..")
        return says(EINVAL,
                    "Недопустимое имя: в нём не может быть символа «/» и нулевого символа, и оно "
                    "не может быть «.» или «..».",
                    "The name is not valid: it cannot hold \"/\" or a NUL character, nor be \".\" "
                    "or \"..\".");

    FileSystem& files = fileSystem();
    const fs::path newPath = oldPath.parent_path() / std::string(newText);
    auto taken = [&] {
        return says(EEXIST, "Файл или папка с именем «" + shownNew + "» уже существует.",
                    "A file or folder named \"" + shownNew + "\" already exists.");
    };
    auto refused = [&](const Error& why) {
        return says(why.code, "Не удалось переименовать «" + shownOld + "»: " + why.description,
                    "Could not rename \"" + shownOld + "\": " + why.description);
    };

    auto done = files.renameNoReplace(oldPath, newPath);
    if (done.ok()) return newPath;
    if (done.error().code != EEXIST) return refused(done.error());
    std::error_code ec;
    // EEXIST may mean the item met itself, as "Song.mp3" to "song.mp3" does where case is ignored.
    // A different item, or a failed comparison, is reported as taken.
    if (!fs::equivalent(oldPath, newPath, ec) || ec) return taken();

    // Only the letter case changes, on a file system that ignores it: by way of a free name.
    const fs::path temporary = oldPath.parent_path() / (".tsm-rename-" + randomNamePart());
    auto away = files.renameNoReplace(oldPath, temporary);
    if (!away.ok()) return refused(away.error());
    auto there = files.renameNoReplace(temporary, newPath);
    if (there.ok()) return newPath;
    // The second step failed, so the old name is restored. If that fails as well, the message
    // gives the temporary name, as the item can now be found only under it.
    auto back = files.renameNoReplace(temporary, oldPath);
    if (!back.ok()) {
        const std::string now = displayText(temporary.filename().native());
        return says(
            back.error().code,
            "Не удалось вернуть имя «" + shownOld + "»: сейчас его имя «" + now + "».",
            "Could not give back the name \"" + shownOld + "\"; it is now named \"" + now + "\".");
    }
    // EEXIST is still possible here: two hard links to one file also pass as equivalent, yet the
    // second name really is in use.
    return there.error().code == EEXIST ? taken() : refused(there.error());
}

}  // namespace tsm::browser
