#pragma once
// Folder keys: how the folder tree, the file list, the current folder and the start folder name a
// folder. A key is the folder's full path with a final "/" ("/home/alice/Music/", "/" for the
// root); the word "Desktop" names the Desktop, which stands for the desktop folder `DesktopPath`.
//
// Letter case: on a file system that keeps case, the key keeps the path's case, so a key always
// names a folder that exists. On one that ignores case (FAT, exFAT, NTFS mounted so; decided by
// the volume's file-system type) the part of the path below the mount point is case-folded, so
// that every spelling of a folder gives one key. Used as a path (toPath), such a key is matched
// back to the names on disk where the kernel folds fewer letters than we do.
//
// Keys are byte strings: a name that is not valid UTF-8 keeps its bytes in the key. Show one
// with displayText; keep the bytes (QByteArray, not QString) where the key travels.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Volumes.h"

namespace tsm::browser {

inline constexpr std::string_view kDesktopKey = "Desktop";

// The text of a name or path to show: valid UTF-8, each malformed sequence one U+FFFD.
std::string displayText(std::string_view bytes);

// Whether two paths name one folder, however each is reached; by their text where either
// cannot be looked at.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

class FolderKeys {
public:
    // No folding anywhere; the desktop is "/".
    FolderKeys();
    // `desktopPath`: the desktop folder (the XDG desktop folder, or the home folder when there is
    // none). `volumes`: the places of the tree, whose file systems decide the folding.
    FolderKeys(std::filesystem::path desktopPath, const std::vector<Volume>& volumes);

    const std::filesystem::path& DesktopPath() const { return m_desktop; }

    // The key of a folder given by its absolute path (with or without a final "/").
    std::string key(const std::filesystem::path& folder) const;
    // The list item key of a file: its full path, folded like a folder key.
    std::string fileKey(const std::filesystem::path& file) const;
    // The same for a file named `name` in the folder whose key is `folderKey`, where
    // `ignoresCase` is ignoresCase() of that folder: what a listing of a folder takes for each
    // of its files.
    static std::string fileKeyIn(std::string_view folderKey, std::string_view name,
                                 bool ignoresCase);
    // The folder a key names: DesktopPath for "Desktop", otherwise the key's path, whose folded
    // names are matched to the names on disk when the path as folded does not exist. A plain
    // path is taken as well.
    std::filesystem::path toPath(std::string_view key) const;

    // Whether names below this path are matched without regard to letter case.
    bool ignoresCase(const std::filesystem::path& path) const;

private:
    struct Region {
        std::string root;  // a mount point, no final "/" but for "/"
        bool fold = false;
    };
    const Region* regionOf(const std::string& path) const;
    std::string make(const std::filesystem::path& path) const;

    std::filesystem::path m_desktop;
    std::vector<Region> m_regions;  // longest root first
};

}  // namespace tsm::browser
