#pragma once
// Ico: where the pictures of the tree and the file list come from, and the type names of files.
// The logic hands out image keys; for each new key it also says how to draw it (an IconSource),
// and the window turns that into a picture once per key.
//
// Type names come from the shared MIME database by the file's name alone
// (QMimeDatabase::MatchExtension), never from its content; one lookup per extension where the
// extension alone decides (MimeGlobs), one lookup of the description per MIME type.
// Descriptions are in the language of the system's locale.

#include <QMimeDatabase>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MimeGlobs.h"
#include "Volumes.h"

namespace tsm::browser::Ico {

// The standard image keys.
inline constexpr std::string_view kFolder = "folder";  // closed folder
inline constexpr std::string_view kOpenFolder = "efolder";
inline constexpr std::string_view kDefault = "default";  // a file with no icon of its own
inline constexpr std::string_view kDesktop = "desktop";  // the Desktop node

// How to draw one image key: the first icon of `themeNames` the icon theme has, or the picture
// in `file` when that is set and loads (it comes first).
struct IconSource {
    std::vector<std::string> themeNames;
    std::filesystem::path file;

    bool operator==(const IconSource&) const = default;
};

// Which image lists a standard image goes into.
struct StandardImage {
    std::string_view key;
    IconSource source;
    bool large = false;  // ilIcon, the file list's large images
    bool small = false;  // iliconsmall, the file list's small images
    bool tree = false;   // il, the tree's images
};

// "folder" (large, small, tree), "efolder" (tree), "default" (large, small), "desktop" (tree).
std::vector<StandardImage> GetIcons();

IconSource driveIcon(DriveType type);

// One image per drive type met among the volumes, in the order first met: the drive-type image
// keys the tree uses.
std::vector<std::pair<std::string, IconSource>> LoadDriveIcons(const std::vector<Volume>& volumes);

// Whether the folder holds a "desktop.ini" (hidden and read-only ones count): it then has an
// icon of its own.
bool hasDesktopIni(const std::filesystem::path& folder);

// A folder's own icon, as its "desktop.ini" names it (IconResource or IconFile of
// [.ShellClassInfo], a picture inside the folder); the folder icons of the theme otherwise.
IconSource folderIcon(const std::filesystem::path& folder);

// What the database tells of a file name.
struct FileType {
    std::string mimeName;
    std::string typeName;  // the description ("MP3 audio"), blanks at both ends removed
    IconSource icon;       // the type's icon and its generic one
};

// Files whose extension is one of these get an icon of their own: "exe", "lnk", "ico", "pif",
// and the launchers of the Linux desktop, "desktop".
bool hasOwnIcon(std::string_view lowerExtension);

// Type names and icons of files, remembered per MIME type. Not thread-safe.
class ShellIcons {
public:
    ShellIcons();

    // The type of a file by its name; `name` is UTF-8 (as displayText makes it).
    const FileType& fileType(std::string_view name);
    // The type of a folder ("inode/directory").
    const FileType& folderType();
    // The own icon of a file that has one (hasOwnIcon): an .ico file is its own picture, a
    // launcher names its icon on its Icon= line; otherwise the type's icon.
    IconSource ownIcon(const std::filesystem::path& file, std::string_view lowerExtension,
                       const FileType& type);

private:
    const FileType& remember(const QMimeType& mime);

    QMimeDatabase m_database;
    MimeGlobs m_globs;
    std::unordered_map<std::string, std::unique_ptr<FileType>> m_types;
    // The type of each extension that decides a name's type alone; the extension's own case.
    std::unordered_map<std::string, const FileType*> m_byExtension;
};

}  // namespace tsm::browser::Ico
